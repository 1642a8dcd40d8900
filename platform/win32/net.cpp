// Datagram sockets over Winsock, for Windows.
#include "net_common.h"

// mingw-w64's headers lack it: without it, a datagram refused by a closed port makes
// the next recvfrom fail.
#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace plat {

namespace {

// The system's words for an error code, without their final full stop and line break.
std::string SystemWords(int code)
{
    char text[256] = "";
    // Inserts are ignored because some system messages hold placeholders such as %1, and no
    // arguments are passed for them.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code), 0,
                   text, sizeof text, nullptr);
    std::string words = text;
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.'))
        words.pop_back();
    // A code the system has no words for leaves the text empty and comes out as, say, "error
    // 12345".
    return words.empty() ? "error " + std::to_string(code) : words;
}

std::string Reason(const std::string& what, int code)
{
    return what + ": " + SystemWords(code);
}

SOCKET Handle(const NetSocket_t& socket)
{
    return static_cast<SOCKET>(socket.handle);
}

}  // namespace

// Winsock is started once for the program and left to the system at its end.
bool StartSockets(std::string& error)
{
    // The static's initializer runs on the first call only; later calls get the same result, a
    // failure included. WSAStartup returns its error code directly, so WSAGetLastError is not
    // asked.
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0)
        error = Reason("cannot start Winsock", started);
    return started == 0;
}

std::string LookUpFailure(int code)
{
    return SystemWords(code);
}

// The caller's socket is written only on success; on failure it keeps its old value and error
// holds the reason.
bool OpenDatagramSocket(const NetAddress_t& local, NetSocket_t& socket, std::string& error)
{
    if (!StartSockets(error))
        return false;
    const SOCKET handle = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (handle == INVALID_SOCKET) {
        error = Reason("cannot open a UDP socket", WSAGetLastError());
        return false;
    }
    // A child process that inherited the handle could keep the port bound after this program has
    // closed it.
    SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
    u_long nonBlocking = 1;
    BOOL reportResets = FALSE;
    DWORD returned = 0;
    const int wanted = WantedReceiveBufferBytes;
    // The result is not checked, since the size is only a wish: the system may grant another,
    // which ReceiveBufferBytes reads back.
    setsockopt(handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&wanted), sizeof wanted);
    WSAIoctl(handle, SIO_UDP_CONNRESET, &reportResets, sizeof reportResets, nullptr, 0, &returned, nullptr, nullptr);
    const sockaddr_in address = SystemAddress(local);
    // Non-blocking mode is required, not optional: ReceiveDatagram relies on WSAEWOULDBLOCK to
    // learn that the queue is empty, and would otherwise hang there.
    if (ioctlsocket(handle, FIONBIO, &nonBlocking) != 0 ||
        bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // The error code is read before closesocket, which may replace it with its own.
        error = Reason("cannot bind " + AddressText(local), WSAGetLastError());
        closesocket(handle);
        return false;
    }
    socket.handle = static_cast<intptr_t>(handle);
    return true;
}

void CloseDatagramSocket(NetSocket_t& socket)
{
    // A handle of -1 marks a closed socket, so closing twice does nothing the second time.
    if (socket.handle != -1)
        closesocket(Handle(socket));
    socket.handle = -1;
}

// After a bind to port 0 this tells which port the system chose. A failed query gives a default
// address.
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

bool EnableBroadcast(const NetSocket_t& socket, std::string& error)
{
    const BOOL on = TRUE;
    if (setsockopt(Handle(socket), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) == 0)
        return true;
    error = Reason("cannot broadcast", WSAGetLastError());
    return false;
}

bool SendDatagram(const NetSocket_t& socket, const NetAddress_t& to, std::span<const uint8_t> bytes)
{
    const sockaddr_in address = SystemAddress(to);
    const int sent = sendto(Handle(socket), reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                            0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // True means that the system took the whole datagram, not that it arrived. SOCKET_ERROR is -1
    // and so never equals a size.
    return sent == static_cast<int>(bytes.size());
}

// Takes at most one datagram a call, so a caller empties the queue by calling until Empty. The
// error text is set only with Failed.
ReceiveResult ReceiveDatagram(const NetSocket_t& socket, Datagram_t& datagram, std::string& error)
{
    char buffer[MaxDatagramBytes];
    for (;;) {
        sockaddr_in address = {};
        // Set anew on each pass, because recvfrom overwrites it with the length of the address it
        // stored.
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
        // A datagram may be empty: got is then 0, and the result is still Datagram, with no bytes.
        datagram.bytes.assign(buffer, buffer + got);
        return ReceiveResult::Datagram;
    }
}

bool WaitForDatagram(const NetSocket_t& socket, int milliseconds)
{
    if (socket.handle == -1)
        return false;
    fd_set waiting;
    FD_ZERO(&waiting);
    FD_SET(Handle(socket), &waiting);
    // A negative wait becomes 0, which only looks and returns at once.
    const int wait = milliseconds < 0 ? 0 : milliseconds;
    // The limit is in seconds and microseconds: 2500 ms become 2 and 500000.
    timeval limit = {wait / 1000, (wait % 1000) * 1000};
    // Winsock ignores the first argument. A timeout gives 0 and an error -1, so both answer false.
    return select(0, &waiting, nullptr, nullptr, &limit) == 1;
}

}  // namespace plat
