// Datagram sockets over BSD sockets, for Linux.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net_common.h"

namespace plat {

namespace {

std::string Reason(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

// Nothing has to be started for BSD sockets, so this cannot fail and leaves the error text alone.
bool StartSockets(std::string&)
{
    return true;
}

// The code is a getaddrinfo result, numbered apart from errno, which is why Reason does not serve
// here.
std::string LookUpFailure(int code)
{
    return gai_strerror(code);
}

bool OpenDatagramSocket(const NetAddress_t& local, NetSocket_t& socket, std::string& error)
{
    // Non-blocking, because ReceiveDatagram loops until the system answers EAGAIN; on a blocking
    // socket it would wait there instead of returning Empty.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = Reason("cannot open a UDP socket");
        return false;
    }
    // Asked for, not required: the system may grant less (net.core.rmem_max).
    const int wanted = WantedReceiveBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
    const sockaddr_in address = SystemAddress(local);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // The reason is taken before close, which may set errno itself.
        error = Reason(("cannot bind " + AddressText(local)).c_str());
        close(fd);
        return false;
    }
    // Written only on success; a handle already in socket is overwritten, not closed.
    socket.handle = fd;
    return true;
}

void CloseDatagramSocket(NetSocket_t& socket)
{
    if (socket.handle >= 0)
        close(static_cast<int>(socket.handle));
    // With -1 a second close does nothing, and WaitForDatagram returns false at once.
    socket.handle = -1;
}

// After a bind to port 0 this tells which port the system chose. On failure the result is a
// default NetAddress_t.
NetAddress_t BoundAddress(const NetSocket_t& socket)
{
    sockaddr_in address = {};
    socklen_t length = sizeof address;
    if (getsockname(static_cast<int>(socket.handle), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    return GameAddress(address);
}

// The size in force, which may differ from the one asked for in OpenDatagramSocket: Linux doubles
// the request to cover its own bookkeeping. 0 means it could not be read.
int ReceiveBufferBytes(const NetSocket_t& socket)
{
    int bytes = 0;
    socklen_t length = sizeof bytes;
    if (getsockopt(static_cast<int>(socket.handle), SOL_SOCKET, SO_RCVBUF, &bytes, &length) != 0)
        return 0;
    return bytes;
}

// Without SO_BROADCAST the system refuses a send to a broadcast address, and SendDatagram returns
// false.
bool EnableBroadcast(const NetSocket_t& socket, std::string& error)
{
    const int on = 1;
    if (setsockopt(static_cast<int>(socket.handle), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0)
        return true;
    error = Reason("cannot broadcast");
    return false;
}

bool SendDatagram(const NetSocket_t& socket, const NetAddress_t& to, std::span<const uint8_t> bytes)
{
    const sockaddr_in address = SystemAddress(to);
    const ssize_t sent = sendto(static_cast<int>(socket.handle), bytes.data(), bytes.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Also false when the send buffer is full, since the socket does not wait.
    return sent == static_cast<ssize_t>(bytes.size());
}

ReceiveResult ReceiveDatagram(const NetSocket_t& socket, Datagram_t& datagram, std::string& error)
{
    uint8_t buffer[MaxDatagramBytes];
    for (;;) {
        sockaddr_in address = {};
        // Set anew on each pass, because recvfrom overwrites it with the length of the sender's
        // address.
        socklen_t length = sizeof address;
        // MSG_TRUNC returns the datagram's real length even when the buffer holds only its start,
        // so the size check below can drop one that was cut.
        const ssize_t got = recvfrom(static_cast<int>(socket.handle), buffer, sizeof buffer, MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&address), &length);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return ReceiveResult::Empty;
            // The report of an earlier datagram refused by a closed port: not this one's fault.
            if (errno == ECONNREFUSED || errno == EINTR)
                continue;
            error = Reason("cannot receive");
            return ReceiveResult::Failed;
        }
        if (static_cast<size_t>(got) > sizeof buffer)
            continue;
        // Reached for an empty datagram too: got is 0 and bytes ends up empty. On Empty or Failed
        // the caller's datagram stays as it was.
        datagram.from = GameAddress(address);
        datagram.bytes.assign(buffer, buffer + got);
        return ReceiveResult::Datagram;
    }
}

bool WaitForDatagram(const NetSocket_t& socket, int milliseconds)
{
    if (socket.handle < 0)
        return false;
    pollfd waiting = {static_cast<int>(socket.handle), POLLIN, 0};
    // A negative time would make poll wait without end, so it becomes 0, a mere look. An event
    // without POLLIN, such as an error alone, counts as nothing to read.
    return poll(&waiting, 1, milliseconds < 0 ? 0 : milliseconds) == 1 && (waiting.revents & POLLIN) != 0;
}

}  // namespace plat
