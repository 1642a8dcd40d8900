// The test hosts' measuring tool, on the game's own sockets:
//   udp_probe reflect PORT NAME SECONDS   echoes probes and answers server queries as NAME
//   udp_probe probe HOST:PORT COUNT INTERVAL_MS SIZE OUT.json
//                                        measures round trip, jitter and loss each way
//   udp_probe find HOST:PORT OUT.json    sends a server query (to 255.255.255.255: a broadcast)
//                                        and lists what answered
// The JSON is one flat object, so that a shell script can read it with sed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "net.h"
#include "net/byte_stream.h"
#include "net/server_query.h"

namespace {

using Clock = std::chrono::steady_clock;

// A probe: 'P', its number, padding; its echo: 'E', the number, and how many probes the
// reflector has had from that sender so far.
constexpr uint8_t ProbeMark = 'P';
constexpr uint8_t EchoMark = 'E';
// Bounds the reflector's map of senders. Once it is full, senders already in it are still echoed
// and counted, but a new one gets no echo.
constexpr size_t MaxSenders = 256;
// How long a loop sleeps between looks at its socket: the round trip's resolution.
constexpr auto PollPause = std::chrono::microseconds(200);

// Counts from the steady clock's own arbitrary start, so only differences between two values mean
// anything, and a change of the system's time does not disturb them.
net::Milliseconds Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// Keeps the fraction, because round trips on a local link can be well under a millisecond. Shares
// Now's arbitrary start.
double NowMicros()
{
    return std::chrono::duration<double, std::micro>(Clock::now().time_since_epoch()).count();
}

// Says why the probe cannot go on; false, for the caller to return.
bool Complain(const std::string& reason)
{
    std::fprintf(stderr, "udp_probe: %s\n", reason.c_str());
    return false;
}

// Host 0 listens on every interface, and port 0 lets the system pick a free one, as the probing
// side does. A failure has already been printed when this returns false.
bool Open(uint16_t port, plat::NetSocket_t& socket)
{
    std::string error;
    return plat::OpenDatagramSocket({0, port}, socket, error) || Complain(error);
}

// Takes the 9 bytes of mark, number and count, and accepts padding after them. Ok is asked once,
// after all three reads, so the outputs mean something only when this returns true.
bool ReadNumber(std::span<const uint8_t> bytes, uint8_t mark, uint32_t& number, uint32_t& count)
{
    net::ByteReader in(bytes);
    uint8_t read = 0;
    in.U8(read);
    in.U32(number);
    in.U32(count);
    return in.Ok() && read == mark;
}

// The size is raised to at least 9, the header's 1 + 4 + 4 bytes, and the rest is zeros: a size of
// 100 carries 91 bytes of padding.
std::vector<uint8_t> Numbered(uint8_t mark, uint32_t number, uint32_t count, size_t size)
{
    net::ByteWriter out(std::max<size_t>(size, 9));
    out.U8(mark);
    out.U32(number);
    out.U32(count);
    out.Bytes(std::vector<uint8_t>(out.Room(), 0));
    return out.Take();
}

// Echoes until its time is up and then returns 0, or returns 1 when the socket cannot be opened or
// read. What is not a probe goes to the server query's answerer, so one port serves both the probe
// and the find command.
int Reflect(uint16_t port, const std::string& name, int seconds)
{
    plat::NetSocket_t socket;
    if (!Open(port, socket))
        return 1;
    net::HelloLimiter_t limiter;
    std::map<plat::NetAddress_t, uint32_t> probesFrom;
    const net::Milliseconds end = Now() + seconds * net::Milliseconds{1000};
    std::string error;
    while (Now() < end) {
        std::vector<plat::Datagram_t> datagrams;
        if (!plat::DrainDatagrams(socket, datagrams, 1000, error)) {
            Complain(error);
            return 1;
        }
        for (const plat::Datagram_t& datagram : datagrams) {
            uint32_t number = 0, unused = 0;
            std::vector<uint8_t> reply;
            // The count includes this probe, so the first echo to a sender carries 1. The echo is
            // as long as the probe, which puts the same load on both directions. The map's size is
            // checked before the lookup, because operator[] adds a sender it does not know.
            if (ReadNumber(datagram.bytes, ProbeMark, number, unused) &&
                (probesFrom.contains(datagram.from) || probesFrom.size() < MaxSenders))
                reply = Numbered(EchoMark, number, ++probesFrom[datagram.from], datagram.bytes.size());
            else
                net::AnswerQuery(limiter, datagram.from, datagram.bytes, {name, 0, 0, 16}, Now(), reply);
            // AnswerQuery may leave the reply empty, and then nothing is sent. An echo that fails
            // to go out has already been counted, so the prober sees it as loss on the way down.
            if (!reply.empty())
                plat::SendDatagram(socket, datagram.from, reply);
        }
        std::this_thread::sleep_for(PollPause);
    }
    plat::CloseDatagramSocket(socket);
    return 0;
}

// Takes the value at the nearest rank, with no interpolation, and 0 for an empty list. For 100
// values and 0.99 the rank is 98.01 + 0.5, cut to index 98; a fraction of 1 gives the largest. The
// fraction must lie within 0 to 1 to stay inside the list. The list is taken by value, since it
// gets sorted and the caller's order must stay.
double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5)];
}

struct ProbeResult_t {
    std::vector<double> sentAt;     // microseconds, by number
    std::vector<double> roundTrip;  // milliseconds, by number; negative until echoed
    uint32_t reflected = 0;         // the most the reflector said it had
};

void TakeEchoes(const plat::NetSocket_t& socket, const plat::NetAddress_t& target, ProbeResult_t& result)
{
    std::vector<plat::Datagram_t> datagrams;
    std::string error;
    plat::DrainDatagrams(socket, datagrams, 1000, error);
    // One time for the whole batch: an echo that came during the last sleep is measured as
    // arriving now, so a round trip reads slightly long, not short.
    const double now = NowMicros();
    for (const plat::Datagram_t& datagram : datagrams) {
        uint32_t number = 0, count = 0;
        // Only the first echo of each probe counts, so a duplicate cannot lengthen its round trip
        // or raise the number echoed. The number comes from the network and has to be checked
        // against the size before it is used as an index.
        if (datagram.from != target || !ReadNumber(datagram.bytes, EchoMark, number, count) ||
            number >= result.roundTrip.size() || result.roundTrip[number] >= 0)
            continue;
        result.roundTrip[number] = (now - result.sentAt[number]) / 1000;
        // Echoes can arrive out of order, so an older, lower count must not replace a newer one.
        result.reflected = std::max(result.reflected, count);
    }
}

// The longest time between two echoed probes' sending: a partition's length, give or
// take a probe interval.
double LongestGapMs(const ProbeResult_t& result)
{
    // With a probe each 20 ms and numbers 3 to 5 lost, the gap runs from number 2 at 40 ms to
    // number 6 at 120 ms: 80 ms. Probes lost before the first echoed one or after the last add
    // nothing, and fewer than two echoes give 0.
    double longest = 0, last = -1;
    for (size_t i = 0; i < result.roundTrip.size(); ++i) {
        if (result.roundTrip[i] < 0)
            continue;
        if (last >= 0)
            longest = std::max(longest, (result.sentAt[i] - last) / 1000);
        last = result.sentAt[i];
    }
    return longest;
}

// Values are written as they stand, so a caller passes bare numbers or text already quoted by
// JsonText.
bool WriteJson(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::ofstream out(path);
    out << "{";
    for (size_t i = 0; i < fields.size(); ++i)
        out << (i ? ",\n " : "") << '"' << fields[i].first << "\": " << fields[i].second;
    out << "}\n";
    return out.good() || Complain("cannot write " + path);
}

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Sends and listens in one thread, then works out the figures from the echoes. It runs for the
// full schedule plus the last second even if every echo is in: 100 probes at 20 ms take 3 seconds.
int Probe(const plat::NetAddress_t& target, uint32_t count, int intervalMs, size_t size, const std::string& out)
{
    plat::NetSocket_t socket;
    if (!Open(0, socket))
        return 1;
    ProbeResult_t result;
    result.sentAt.assign(count, 0);
    result.roundTrip.assign(count, -1);
    const auto start = Clock::now();
    const auto interval = std::chrono::milliseconds(intervalMs);
    // After the last probe, its echo may take as long as a bad link does.
    const auto end = start + interval * count + std::chrono::seconds(1);
    for (uint32_t number = 0; Clock::now() < end;) {
        // Each probe is due at a fixed time from the start, not from the one before, so a late
        // pass does not push the later ones back. Number 5 at 20 ms is due at 100 ms.
        if (number < count && Clock::now() >= start + interval * number) {
            // Recorded before the send, so that the round trip covers the sending too and the echo
            // finds its time already there.
            result.sentAt[number] = NowMicros();
            plat::SendDatagram(socket, target, Numbered(ProbeMark, number, 0, size));
            ++number;
        }
        TakeEchoes(socket, target, result);
        std::this_thread::sleep_for(PollPause);
    }
    plat::CloseDatagramSocket(socket);

    std::vector<double> trips;
    std::copy_if(result.roundTrip.begin(), result.roundTrip.end(), std::back_inserter(trips),
                 [](double trip) { return trip >= 0; });
    // The spread is the variance; its square root is the jitter reported. With no echoes neither
    // loop runs, so nothing is divided by zero.
    double mean = 0, spread = 0;
    for (double trip : trips)
        mean += trip / static_cast<double>(trips.size());
    for (double trip : trips)
        spread += (trip - mean) * (trip - mean) / static_cast<double>(trips.size());
    // The reflector's count can only be low when its last echoes were all lost.
    const size_t reflected = std::max<size_t>(result.reflected, trips.size());
    // For 100 sent, 90 reflected and 81 back, the loss is 0.1 up and 1 - 81/90 = 0.1 down. When
    // nothing came back, both are given as 1, as the way down cannot be measured.
    const double lossUp = 1 - static_cast<double>(reflected) / count;
    const double lossDown = reflected > 0 ? 1 - static_cast<double>(trips.size()) / static_cast<double>(reflected) : 1;
    std::printf("%s: %zu of %u back, round trip median %.1f ms, 99%% %.1f ms, jitter %.1f ms, loss up %.1f%% down %.1f%%\n",
                plat::AddressText(target).c_str(), trips.size(), count, Percentile(trips, 0.5),
                Percentile(trips, 0.99), std::sqrt(spread), 100 * lossUp, 100 * lossDown);
    return WriteJson(out, {{"sent", std::to_string(count)},
                           {"reflected", std::to_string(reflected)},
                           {"echoed", std::to_string(trips.size())},
                           {"rtt_min_ms", Number(trips.empty() ? 0 : *std::min_element(trips.begin(), trips.end()))},
                           {"rtt_median_ms", Number(Percentile(trips, 0.5))},
                           {"rtt_p99_ms", Number(Percentile(trips, 0.99))},
                           {"rtt_max_ms", Number(Percentile(trips, 1))},
                           {"jitter_ms", Number(std::sqrt(spread))},  // the round trip's deviation
                           {"loss_up", Number(lossUp)},
                           {"loss_down", Number(lossDown)},
                           {"longest_gap_ms", Number(LongestGapMs(result))}})
               ? 0
               : 1;
}

// Quotes the text and puts a backslash before each quote and backslash, as a server's name may
// hold them.
std::string JsonText(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// Finding no server is still a success: the JSON then says 0 found, with an empty address and
// name, and the exit status is 0.
int Find(const plat::NetAddress_t& target, const std::string& out)
{
    plat::NetSocket_t socket;
    std::string error;
    if (!Open(0, socket))
        return 1;
    // Systems refuse to send to a broadcast address unless the socket has asked for it. It is set
    // for a single host as well, where it changes nothing.
    if (!plat::EnableBroadcast(socket, error)) {
        Complain(error);
        return 1;
    }
    const uint32_t nonce = static_cast<uint32_t>(NowMicros());
    net::ServerSearch_t search = net::StartSearch(nonce, Now());
    if (!plat::SendDatagram(socket, target, net::WriteQuery(search))) {
        Complain("cannot send the query to " + plat::AddressText(target));
        return 1;
    }
    while (!net::SearchFinished(search, Now())) {
        std::vector<plat::Datagram_t> datagrams;
        plat::DrainDatagrams(socket, datagrams, 1000, error);
        for (const plat::Datagram_t& datagram : datagrams)
            net::TakeQueryAnswer(search, datagram.from, datagram.bytes, Now());
        std::this_thread::sleep_for(PollPause);
    }
    plat::CloseDatagramSocket(socket);
    for (const std::string& line : net::ServerListLines(search))
        std::printf("%s\n", line.c_str());
    // Servers are numbered from 1, and the pointer is null when none answered, hence the checks
    // below.
    const net::FoundServer_t* first = net::FoundServerNumber(search, 1);
    return WriteJson(out, {{"found", std::to_string(search.found.size())},
                           {"first_address", JsonText(first ? plat::AddressText(first->address) : "")},
                           {"first_name", JsonText(first ? first->info.name : "")}})
               ? 0
               : 1;
}

// Refuses an empty text, anything after the digits such as "12x", and values out of range. On
// overflow strtol gives the largest or smallest long, which the ranges used here exclude. The
// value is written even when this returns false.
bool Whole(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *text && !*end && value >= low && value <= high;
}

// Status 2 stands for a bad command line or target, apart from the 1 of a run that failed.
int Usage()
{
    std::fprintf(stderr, "usage: udp_probe reflect PORT NAME SECONDS\n"
                         "       udp_probe probe HOST:PORT COUNT INTERVAL_MS SIZE OUT.json\n"
                         "       udp_probe find HOST:PORT OUT.json\n");
    return 2;
}

// HOST:PORT as the probe's target; false, with the reason said, when it is not one.
bool Target(const std::string& text, plat::NetAddress_t& target)
{
    std::string error;
    return plat::ResolveAddress(text, 27960, target, error) || Complain(error);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    long port = 0, seconds = 0, count = 0, interval = 0, size = 0;
    plat::NetAddress_t target;
    // args leaves out the program's name, so args[1] and argv[2] are the same word. The size is
    // compared first, which keeps the later indexes in range.
    if (args.size() == 4 && args[0] == "reflect" && Whole(argv[2], 1, 65535, port) &&
        Whole(argv[4], 1, 3600, seconds))
        return Reflect(static_cast<uint16_t>(port), args[2], static_cast<int>(seconds));
    // The least size, 9, is the probe's header. Any number out of range falls through to the usage
    // text.
    if (args.size() == 6 && args[0] == "probe" && Whole(argv[3], 1, 1'000'000, count) &&
        Whole(argv[4], 1, 10'000, interval) && Whole(argv[5], 9, net::MaxPayloadBytes, size))
        return Target(args[1], target) ? Probe(target, static_cast<uint32_t>(count), static_cast<int>(interval),
                                                static_cast<size_t>(size), args[5])
                                       : 2;
    if (args.size() == 3 && args[0] == "find")
        return Target(args[1], target) ? Find(target, args[2]) : 2;
    return Usage();
}
