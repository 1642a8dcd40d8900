// The clients of the server's end-to-end test, on loopback: two people who connect and stay,
// a CONNECT with a cookie the server never made, and a LAN query. It prints what each got,
// a line each, then "ready", keeps both people talking until the first is sent away (the
// test kicks it), then lets the second fall silent until the server drops it.
//   server_probe HOST:PORT
// Status 0 when everything came as it should within its time, 1 otherwise.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "net.h"
#include "net/connection.h"
#include "net/handshake.h"
#include "net/server_query.h"

namespace {

// Each waiting loop gets its own 20 seconds, counted from its start. The wait for Beta to be
// dropped is one of them, so this must stay longer than the silence the server allows.
constexpr net::Milliseconds StageLimit = 20'000;
constexpr net::Milliseconds SendInterval = 100;

net::Milliseconds Now()
{
    // The steady clock does not jump when the system time is changed. Its origin is arbitrary, so
    // the time limits rest on differences between two readings.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    // Output to a pipe is normally held back in a buffer; without the flush a reader waiting for
    // "ready" might not see it while the probe is running.
    std::fflush(stdout);
}

[[noreturn]] void Fail(const std::string& why)
{
    // Prints the reason as an ordinary output line, then ends the whole program from whatever
    // depth it was called at, so callers need no error path of their own.
    Say("failed: " + why);
    std::exit(1);
}

// One socket serves both the handshake and the connection, so the server sees the same address
// throughout. The connection means nothing until Connect has opened it with the accepted token.
struct Person_t {
    std::string name;
    plat::NetSocket_t socket;
    net::ClientHandshake_t handshake;
    net::Connection_t connection;
};

// What came to the socket within milliseconds.
std::vector<plat::Datagram_t> Arrivals(const plat::NetSocket_t& socket, int milliseconds)
{
    std::vector<plat::Datagram_t> datagrams;
    std::string error;
    // A wait that runs out is no error and gives an empty list, which lets callers poll in a loop;
    // a failed read ends the program.
    if (plat::WaitForDatagram(socket, milliseconds) && !plat::DrainDatagrams(socket, datagrams, 256, error))
        Fail(error);
    return datagrams;
}

plat::NetSocket_t OpenSocket()
{
    // Port 0 lets the system pick a free port, so every client here has an address of its own.
    plat::NetSocket_t socket;
    std::string error;
    if (!plat::OpenDatagramSocket({plat::LoopbackHost, 0}, socket, error))
        Fail(error);
    return socket;
}

// The handshake to its end, resending as a client does.
void Handshake(Person_t& person, const plat::NetAddress_t& server)
{
    person.socket = OpenSocket();
    person.handshake = net::StartHandshake("1.2", person.name, Now());
    const net::Milliseconds limit = Now() + StageLimit;
    // Any other stage ends the loop, a refusal included, so the caller must check which one it
    // was.
    while (person.handshake.stage == net::HandshakeStage::Hello || person.handshake.stage == net::HandshakeStage::Connect) {
        if (Now() > limit)
            Fail(person.name + ": no answer to the handshake");
        // An empty packet means nothing is due yet. The loop comes round at least every 50 ms or
        // so, but the handshake decides when to resend.
        const std::vector<uint8_t> packet = net::HandshakePacketDue(person.handshake, Now());
        if (!packet.empty())
            plat::SendDatagram(person.socket, server, packet);
        for (const plat::Datagram_t& datagram : Arrivals(person.socket, 50))
            if (datagram.from == server)
                net::TakeHandshakeReply(person.handshake, datagram.bytes, Now());
    }
}

void Connect(Person_t& person, const plat::NetAddress_t& server)
{
    Handshake(person, server);
    if (person.handshake.stage != net::HandshakeStage::Accepted)
        Fail(person.name + " not accepted: " + person.handshake.reason);
    person.connection = net::OpenConnection(person.handshake.accept.token, Now());
    Say("accepted " + person.name + " slot " + std::to_string(person.handshake.accept.slot));
}

// A CONNECT whose cookie's hash is changed on its way.
void ForgedConnect(const plat::NetAddress_t& server)
{
    const plat::NetSocket_t socket = OpenSocket();
    net::ClientHandshake_t handshake = net::StartHandshake("1.2", "Forger", Now());
    // Set by hand to skip the Hello stage, so the cookie filled in below did not come from the
    // server.
    handshake.stage = net::HandshakeStage::Connect;
    handshake.request.cookie = {static_cast<uint32_t>(Now() / 1000), 0x0123456789abcdef};
    const net::Milliseconds limit = Now() + StageLimit;
    while (handshake.stage == net::HandshakeStage::Connect) {
        if (Now() > limit)
            Fail("no answer to a forged CONNECT");
        const std::vector<uint8_t> packet = net::HandshakePacketDue(handshake, Now());
        if (!packet.empty())
            plat::SendDatagram(socket, server, packet);
        for (const plat::Datagram_t& datagram : Arrivals(socket, 50))
            net::TakeHandshakeReply(handshake, datagram.bytes, Now());
    }
    // Either ending is told by the printed line alone; unlike a missing answer, it does not end
    // the program.
    Say((handshake.stage == net::HandshakeStage::Refused ? "refused " : "not refused ") + handshake.reason);
}

void Query(const plat::NetAddress_t& server)
{
    const plat::NetSocket_t socket = OpenSocket();
    net::ServerSearch_t search = net::StartSearch(4242, Now());
    const std::vector<uint8_t> query = net::WriteQuery(search);
    const net::Milliseconds limit = Now() + StageLimit;
    size_t answerBytes = 0;
    while (search.found.empty()) {
        if (Now() > limit)
            Fail("no answer to the LAN query");
        // Datagrams can be lost, so the same query goes out again each round until an answer is
        // accepted, with the search's start moved to the latest sending.
        plat::SendDatagram(socket, server, query);
        search.started = Now();
        for (const plat::Datagram_t& datagram : Arrivals(socket, 200))
            if (net::TakeQueryAnswer(search, datagram.from, datagram.bytes, Now()))
                answerBytes = datagram.bytes.size();
    }
    // The loop ends only once something is found, so the first entry exists. The line sets the
    // answer's size beside the query's.
    const net::ServerInfo_t& info = search.found[0].info;
    Say("info " + info.name + " people " + std::to_string(info.players) + " bots " + std::to_string(info.bots) +
        " free " + std::to_string(info.freeSlots) + " bytes " + std::to_string(answerBytes) + " of " +
        std::to_string(query.size()));
}

// Takes what came for the person; true once a DISCONNECT is in.
bool Disconnected(Person_t& person, int milliseconds)
{
    // What the packets carry is dropped; they are read for their effect on the connection, whose
    // ended flag is the result.
    for (const plat::Datagram_t& datagram : Arrivals(person.socket, milliseconds)) {
        net::Arrival_t arrival;
        net::ReceivePacket(person.connection, datagram.bytes, Now(), arrival);
    }
    return person.connection.ended;
}

void KeepTalking(Person_t& person, const plat::NetAddress_t& server)
{
    plat::SendDatagram(person.socket, server, net::BuildPacket(person.connection, {}));
}

}  // namespace

int main(int argc, char** argv)
{
    plat::NetAddress_t server;
    std::string error;
    if (argc != 2 || !plat::ResolveAddress(argv[1], 0, server, error))
        Fail("usage: server_probe HOST:PORT " + error);
    Person_t alpha, beta;
    alpha.name = "Alpha";
    beta.name = "Beta";
    Connect(alpha, server);
    Connect(beta, server);
    ForgedConnect(server);
    Query(server);
    Say("ready");

    net::Milliseconds limit = Now() + StageLimit;
    // Waiting up to 50 ms on each of the two sockets spaces the packets to a person about 100 ms
    // apart when little arrives.
    while (!Disconnected(alpha, static_cast<int>(SendInterval / 2))) {
        if (Now() > limit)
            Fail("Alpha was never sent away");
        KeepTalking(alpha, server);
        // Beta talks on while Alpha waits to be kicked, or its silence would begin before it is
        // timed.
        KeepTalking(beta, server);
        // The result is ignored here: the call just keeps Beta's incoming packets read and its
        // connection current.
        Disconnected(beta, static_cast<int>(SendInterval / 2));
    }
    Say("Alpha disconnected: " + alpha.connection.endReason);

    const net::Milliseconds silentFrom = Now();
    limit = silentFrom + StageLimit;
    // Beta still reads but no longer sends, and that is the silence being tested.
    while (!Disconnected(beta, 100))
        if (Now() > limit)
            Fail("Beta was never dropped");
    // Whole seconds, rounded down: 5,950 ms prints as 5.
    Say("Beta disconnected after " + std::to_string((Now() - silentFrom) / 1000) +
        " s of silence: " + beta.connection.endReason);
    return 0;
}
