/*
 * Runs the server's side of the network: DrainServerSocket gathers datagrams, TakeDatagram picks a
 * path by the first byte, and replies leave through Send. A CONNECT whose cookie holds goes to
 * Admit, which takes a slot in the match and fills the peer of the same number. From then on the
 * sender's address finds the peer, and its packets bring acknowledgements, commands and input.
 * Peer and slot end together in Forget, whether by disconnect, timeout, kick or the server's
 * close. OpenServerNet must come first, as the handshake uses its secrets.
 */
#include "Zandor_svnet.h"

#include <algorithm>
#include <vector>

#include "net/server_query.h"
#include "random.h"

namespace {

void Send(const SvNet_t& server, const plat::NetAddress_t& to, const std::vector<uint8_t>& bytes)
{
    // An empty buffer means there is nothing to send, so callers can pass a reply on without
    // testing it.
    if (!bytes.empty())
        plat::SendDatagram(server.socket, to, bytes);
}

SvPeer_t* ClientAt(SvNet_t& server, const plat::NetAddress_t& address)
{
    for (SvPeer_t& client : server.clients)
        if (client.active && client.address == address)
            return &client;
    return nullptr;
}

int SlotOf(const SvNet_t& server, const SvPeer_t& client)
{
    // Measures the distance from the array's first element, so client must be a reference into
    // server.clients and not a copy.
    return static_cast<int>(&client - server.clients.data());
}

// A name as the console shows it: no control characters, never empty.
std::string PrintableName(const std::string& name)
{
    std::string shown = name;
    // The cast matters where char is signed: a byte such as 0xc3 would be negative there, count as
    // below 0x20 and become a question mark. With it, bytes from 0x80 up stay as they are.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return shown.empty() ? "Player" : shown;
}

// The first word, as the game's own name command takes it.
std::string FirstWord(std::string_view text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    text.remove_prefix(first);
    return std::string(text.substr(0, text.find(' ')));
}

// A reliable command of kind with line, cut to what a reliable command holds, to every client.
void SendLine(SvNet_t& server, std::string_view kind, const std::string& line)
{
    // The subtraction is unsigned, so kind must not be longer than MaxCommandBytes, or the cut
    // would wrap to a huge length.
    SendToAll(server, std::string(kind) + line.substr(0, net::MaxCommandBytes - kind.size()));
}

void Say(SvNet_t& server, SvPeer_t& client, std::string_view text)
{
    if (text.find_first_not_of(' ') == std::string_view::npos)
        return;
    const std::string line = client.name + ": " + PrintableName(std::string(text));
    SendLine(server, ChatCommand, line);
    server.print(line);
}

void Rename(SvNet_t& server, SvPeer_t& client, std::string_view text)
{
    const std::string name = FirstWord(text);
    if (name.empty()) {
        net::SendCommand(client.connection, std::string(PrintCommand) + "NAME [YOUR NAME]");
        return;
    }
    const std::string shown = PrintableName(name);
    RenameGamePlayer(SlotOf(server, client), shown);
    const std::string old = client.name;
    // The match may have cut the name, so the peer takes the stored one and both show the same.
    client.name = GameSlotStatus(SlotOf(server, client)).name;
    Announce(server, old + " is now " + client.name);
}

uint32_t NewToken()
{
    uint32_t token = 0;
    // Zero tells the caller that drawing failed, so a zero that comes up by chance is drawn again.
    while (token == 0)
        if (!plat::SecretRandomBytes({reinterpret_cast<uint8_t*>(&token), sizeof token}))
            return 0;
    return token;
}

// A CONNECT whose cookie holds: the person joins, or is told why not.
void Admit(SvNet_t& server, const plat::Datagram_t& datagram, const net::ConnectRequest_t& request,
           net::Milliseconds now)
{
    // A CONNECT repeated from a connected address, as when the ACCEPT was lost, gets the same
    // ACCEPT again: same token, same slot, no second join.
    if (SvPeer_t* client = ClientAt(server, datagram.from)) {
        Send(server, datagram.from, net::WriteAccept(client->accept));
        return;
    }
    // The cookie came back to this address: it is the sender's own, and may be told why
    // at any length.
    const size_t room = net::MaxPayloadBytes;
    if (request.gameVersion != GameVersion) {
        Send(server, datagram.from,
             net::WriteRefuse("Wrong game version: this server runs " + std::string(GameVersion), room));
        return;
    }
    // Drawn before JoinGame, so a failure leaves no player in the match who would have to be taken
    // out again.
    const uint32_t token = NewToken();
    if (token == 0) {
        Send(server, datagram.from, net::WriteRefuse("Server cannot draw a token", room));
        return;
    }
    const std::string name = PrintableName(request.name);
    std::string refusal;
    const int slot = JoinGame(name, refusal);
    if (slot < 0) {
        Send(server, datagram.from, net::WriteRefuse(refusal, room));
        return;
    }
    SvPeer_t& client = server.clients[slot];
    // A fresh peer carries over no ping, acknowledgement or chat turns from a client that held the
    // slot before.
    client = SvPeer_t{};
    client.active = true;
    client.address = datagram.from;
    client.connection = net::OpenConnection(token, now);
    client.name = name;
    // Kept with the peer so it can be sent again unchanged; its step and snapshot rate stay those
    // of the moment of joining.
    client.accept = {token,
                     static_cast<uint8_t>(slot),
                     GameSeed(),
                     GameIslandChecksum(),
                     GameStep(),
                     static_cast<uint8_t>(GameSnapshotRate()),
                     static_cast<uint8_t>(ClientInputRate)};
    Send(server, datagram.from, net::WriteAccept(client.accept));
    server.print(name + " connected from " + plat::AddressText(datagram.from) + " to slot " + std::to_string(slot));
    // The peer is already active, so the newcomer gets this line too.
    TellClients(server, name + " joined");
}

void TakeConnect(SvNet_t& server, const plat::Datagram_t& datagram, net::Milliseconds now)
{
    net::ConnectRequest_t request;
    const net::ConnectVerdict verdict = net::ReadConnect(server.secret, datagram.from, datagram.bytes, now, request);
    const char* reason = nullptr;
    // The cases that break set reason, which the refusal below needs; a verdict added here must
    // set it or return.
    switch (verdict) {
    case net::ConnectVerdict::Good:
        Admit(server, datagram, request, now);
        return;
    case net::ConnectVerdict::Malformed:
    case net::ConnectVerdict::BadMagic:
        return;
    case net::ConnectVerdict::WrongProtocol:
        reason = "Wrong protocol";
        break;
    case net::ConnectVerdict::ForgedCookie:
        reason = "Bad challenge";
        break;
    case net::ConnectVerdict::StaleCookie:
        reason = "Challenge expired";
        break;
    }
    // The sender has not shown that the address is its own: as rare as the HELLO answers.
    if (net::AllowHelloReply(server.limiter, datagram.from, now))
        Send(server, datagram.from, net::WriteRefuse(reason, datagram.bytes.size()));
}

void TakeQuery(SvNet_t& server, const plat::Datagram_t& datagram, net::Milliseconds now)
{
    const net::ServerInfo_t info = {server.name, static_cast<uint8_t>(GamePeople()),
                                    static_cast<uint8_t>(GameBots()),
                                    static_cast<uint8_t>(ServerSlots - GamePeople() - GameBots())};
    std::vector<uint8_t> reply;
    if (net::AnswerQuery(server.limiter, datagram.from, datagram.bytes, info, now, reply) ==
        net::QueryVerdict::Answered)
        Send(server, datagram.from, reply);
}

void Forget(SvNet_t& server, SvPeer_t& client)
{
    // Frees the slot in the match and the address in the table together. The peer's name and
    // endReason are gone afterwards, so callers copy what they still need.
    LeaveGame(SlotOf(server, client));
    client = SvPeer_t{};
}

// A packet of a client's connection, from the client's own address.
void TakeConnected(SvNet_t& server, const plat::Datagram_t& datagram, net::Milliseconds now)
{
    SvPeer_t* client = ClientAt(server, datagram.from);
    if (!client)
        return;
    net::Arrival_t arrival;
    switch (net::ReceivePacket(client->connection, datagram.bytes, now, arrival)) {
    case net::PacketVerdict::Taken:
        // A ping is taken just from a newer acknowledgement fewer than 64 packets behind the last
        // one sent: with lastSent at 200, ack 137 counts (63 behind) and 136 does not. sentAt is a
        // ring, so an old entry may already hold a later packet's time.
        if (arrival.header.ack > client->latestAck && client->connection.lastSent - arrival.header.ack < 64) {
            client->latestAck = arrival.header.ack;
            client->ping = static_cast<int>(now - client->sentAt[arrival.header.ack % client->sentAt.size()]);
        }
        for (const std::string& command : arrival.commands)
            TakeClientCommand(server, SlotOf(server, *client), command, now);
        if (!arrival.message.empty())
            TakeClientMessage(SlotOf(server, *client), arrival.message);
        return;
    case net::PacketVerdict::Disconnected: {
        const std::string name = client->name;
        server.print(name + " left: " + client->connection.endReason);
        // The client ended the connection itself, so no disconnect goes back as DropClient would
        // send. Forgetting it before TellClients keeps the one who left out of the sending.
        Forget(server, *client);
        TellClients(server, name + " left");
        return;
    }
    default:
        return;
    }
}

}  // namespace

bool OpenServerNet(SvNet_t& server, const plat::NetAddress_t& local, std::string& error)
{
    // The socket is opened only after both draws succeed, so no handshake is answered without a
    // secret.
    if (!plat::SecretRandomBytes(server.secret) || !plat::SecretRandomBytes(server.limiter.key)) {
        error = "the system gave no random bytes for the handshake's secret";
        return false;
    }
    return plat::OpenDatagramSocket(local, server.socket, error);
}

void CloseServerNet(SvNet_t& server)
{
    // The disconnects need the socket, so clients are dropped before it is closed.
    for (int slot = 0; slot < ServerSlots; ++slot)
        if (server.clients[slot].active)
            DropClient(server, slot, QuitReason);
    plat::CloseDatagramSocket(server.socket);
}

void TakeDatagram(SvNet_t& server, const plat::Datagram_t& datagram, net::Milliseconds now)
{
    // The kind is read from the first byte, so a datagram without bytes must be turned away before
    // that.
    if (datagram.bytes.empty())
        return;
    std::vector<uint8_t> reply;
    switch (static_cast<net::PacketKind>(datagram.bytes[0])) {
    case net::PacketKind::Hello:
        net::AnswerHello(server.secret, server.limiter, datagram.from, datagram.bytes, now, reply);
        Send(server, datagram.from, reply);
        return;
    case net::PacketKind::Connect:
        TakeConnect(server, datagram, now);
        return;
    case net::PacketKind::Query:
        TakeQuery(server, datagram, now);
        return;
    case net::PacketKind::Connected:
    case net::PacketKind::Disconnect:
        TakeConnected(server, datagram, now);
        return;
    default:
        return;
    }
}

void DrainServerSocket(SvNet_t& server, net::Milliseconds now)
{
    std::vector<plat::Datagram_t> datagrams;
    std::string error;
    if (!plat::DrainDatagrams(server.socket, datagrams, MaxDatagramsPerDrain, error))
        server.print("Network: " + error);
    for (const plat::Datagram_t& datagram : datagrams)
        TakeDatagram(server, datagram, now);
}

void SendSnapshots(SvNet_t& server, net::Milliseconds now)
{
    // The answer is about the step just run, so this belongs after RunGameStep.
    if (!GameSnapshotDue())
        return;
    for (int slot = 0; slot < ServerSlots; ++slot) {
        SvPeer_t& client = server.clients[slot];
        if (!client.active)
            continue;
        for (const std::vector<uint8_t>& message : GameMessagesFor(slot)) {
            const std::vector<uint8_t> packet = net::BuildPacket(client.connection, message);
            // Going on would record a send time for a packet that was never sent.
            if (packet.empty())
                continue;
            Send(server, client.address, packet);
            // TakeConnected looks the time up by the acknowledged number with the same modulo, so
            // the two places must change together.
            client.sentAt[client.connection.lastSent % client.sentAt.size()] = now;
        }
    }
}

void TakeClientCommand(SvNet_t& server, int slot, const std::string& command, net::Milliseconds now)
{
    SvPeer_t& client = server.clients[slot];
    const bool say = command.starts_with(SayCommand), name = command.starts_with(NameCommand);
    // Other commands are counted, for the peer and for the total that status shows, and use up no
    // chat turn.
    if (!say && !name) {
        client.refusedCommands += 1;
        server.refusedCommands += 1;
        return;
    }
    // Chat and name changes share one allowance, and a blank text or a missing name uses a turn
    // too. Beyond it the command is dropped without an answer.
    if (!TakeChatTurn(client.chat, now))
        return;
    if (say)
        Say(server, client, std::string_view(command).substr(SayCommand.size()));
    else
        Rename(server, client, std::string_view(command).substr(NameCommand.size()));
}

void DropLostClients(SvNet_t& server, net::Milliseconds now)
{
    for (int slot = 0; slot < ServerSlots; ++slot) {
        SvPeer_t& client = server.clients[slot];
        if (!client.active)
            continue;
        const std::string name = client.name;
        // Silence is checked first; the other branch takes connections that ended for another
        // reason, which is printed and sent to the client.
        if (net::CheckSilence(client.connection, now)) {
            server.print(name + " timed out");
            DropClient(server, slot, TimedOutReason);
            TellClients(server, name + " timed out");
        } else if (client.connection.ended) {
            server.print(name + " dropped: " + client.connection.endReason);
            DropClient(server, slot, client.connection.endReason);
            TellClients(server, name + " left");
        }
    }
}

void DropClient(SvNet_t& server, int slot, const std::string& reason)
{
    SvPeer_t& client = server.clients[slot];
    const std::vector<uint8_t> disconnect = net::BuildDisconnect(client.connection, reason);
    // Datagrams can get lost and nothing is resent once the peer is forgotten, so the same packet
    // goes out several times.
    for (int copy = 0; copy < net::DisconnectCopies; ++copy)
        Send(server, client.address, disconnect);
    // reason may refer to the endReason of this very peer, as it does from DropLostClients, so it
    // must not be used after this call.
    Forget(server, client);
}

void SendToAll(SvNet_t& server, const std::string& command)
{
    for (SvPeer_t& client : server.clients)
        if (client.active)
            net::SendCommand(client.connection, command);
}

void TellClients(SvNet_t& server, const std::string& line)
{
    SendLine(server, PrintCommand, line);
}

void Announce(SvNet_t& server, const std::string& line)
{
    TellClients(server, line);
    server.print(line);
}

int ConnectedClients(const SvNet_t& server)
{
    // Counts connections, so bots and slots still waiting for their client are left out.
    return static_cast<int>(std::count_if(server.clients.begin(), server.clients.end(),
                                          [](const SvPeer_t& client) { return client.active; }));
}
