// Datagram sockets over Winsock, for Windows.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include "net.h"
#include "net_common.h"

// mingw-w64's headers lack it: without it, a datagram refused by a closed port makes
// the next recvfrom fail.
#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace plat {

namespace {

sockaddr_in SystemAddress(const NetAddress_t& address)
{
    sockaddr_in system = {};
    system.sin_family = AF_INET;
    system.sin_addr.s_addr = htonl(address.host);
    system.sin_port = htons(address.port);
    return system;
}

NetAddress_t GameAddress(const sockaddr_in& system)
{
    return {ntohl(system.sin_addr.s_addr), ntohs(system.sin_port)};
}

std::string Reason(const std::string& what, int code)
{
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code), 0,
                   text, sizeof text, nullptr);
    std::string reason = text;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return what + ": " + (reason.empty() ? "error " + std::to_string(code) : reason);
}

// Winsock is started once for the program and left to the system at its end.
bool StartWinsock(std::string& error)
{
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0)
        error = Reason("cannot start Winsock", started);
    return started == 0;
}

SOCKET Handle(const NetSocket_t& socket)
{
    return static_cast<SOCKET>(socket.handle);
}

}  // namespace

bool OpenDatagramSocket(const NetAddress_t& local, NetSocket_t& socket, std::string& error)
{
    if (!StartWinsock(error))
        return false;
    const SOCKET handle = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (handle == INVALID_SOCKET) {
        error = Reason("cannot open a UDP socket", WSAGetLastError());
        return false;
    }
    SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
    u_long nonBlocking = 1;
    BOOL reportResets = FALSE;
    DWORD returned = 0;
    const int wanted = WantedReceiveBufferBytes;
    setsockopt(handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&wanted), sizeof wanted);
    WSAIoctl(handle, SIO_UDP_CONNRESET, &reportResets, sizeof reportResets, nullptr, 0, &returned, nullptr, nullptr);
    const sockaddr_in address = SystemAddress(local);
    if (ioctlsocket(handle, FIONBIO, &nonBlocking) != 0 ||
        bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = Reason("cannot bind " + AddressText(local), WSAGetLastError());
        closesocket(handle);
        return false;
    }
    socket.handle = static_cast<intptr_t>(handle);
    return true;
}

void CloseDatagramSocket(NetSocket_t& socket)
{
    if (socket.handle != -1)
        closesocket(Handle(socket));
    socket.handle = -1;
}

NetAddress_t BoundAddress(const NetSocket_t& socket)
{
    sockaddr_in address = {};
    int length = sizeof address;
    if (getsockname(Handle(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    return GameAddress(address);
}

int ReceiveBufferBytes(const NetSocket_t& socket)
{
    int bytes = 0;
    int length = sizeof bytes;
    if (getsockopt(Handle(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&bytes), &length) != 0)
        return 0;
    return bytes;
}

bool SendDatagram(const NetSocket_t& socket, const NetAddress_t& to, std::span<const uint8_t> bytes)
{
    const sockaddr_in address = SystemAddress(to);
    const int sent = sendto(Handle(socket), reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                            0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return sent == static_cast<int>(bytes.size());
}

ReceiveResult ReceiveDatagram(const NetSocket_t& socket, Datagram_t& datagram, std::string& error)
{
    char buffer[MaxDatagramBytes];
    for (;;) {
        sockaddr_in address = {};
        int length = sizeof address;
        const int got = recvfrom(Handle(socket), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&address), &length);
        if (got == SOCKET_ERROR) {
            const int code = WSAGetLastError();
            if (code == WSAEWOULDBLOCK)
                return ReceiveResult::Empty;
            // A cut datagram, or the report of one refused by a closed port: skip it.
            if (code == WSAEMSGSIZE || code == WSAECONNRESET || code == WSAENETRESET)
                continue;
            error = Reason("cannot receive", code);
            return ReceiveResult::Failed;
        }
        datagram.from = GameAddress(address);
        datagram.bytes.assign(buffer, buffer + got);
        return ReceiveResult::Datagram;
    }
}

bool ResolveAddress(std::string_view text, uint16_t defaultPort, NetAddress_t& address, std::string& error)
{
    std::string host;
    uint16_t port = 0;
    if (!SplitHostPort(text, defaultPort, host, port, error) || !StartWinsock(error))
        return false;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (result != 0 || !found) {
        error = Reason("cannot find host \"" + host + "\"", result);
        return false;
    }
    address = GameAddress(*reinterpret_cast<const sockaddr_in*>(found->ai_addr));
    address.port = port;
    freeaddrinfo(found);
    return true;
}

}  // namespace plat
