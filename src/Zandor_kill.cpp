// Deaths, their credit, and the kill feed of the last four.
#include "Zandor_sim.h"

#include <utility>

#include "Zandor_event.h"
#include "Zandor_plr.h"

namespace {

KillFeed_t OpeningKillFeed()
{
    // The four times step by one second, so the opening lines expire one after another from the
    // top.
    return {{"Quorvel 3D", "by the Quorvel 3D project", "quorvel@example.org", "https://quorvel.example.org/"},
            {5.0f, 6.0f, 7.0f, 8.0f},
            KillFeedLines};
}

// Needs 0 <= k < KillFeed.count; the later lines move up one place and keep their order.
void DropKillLine(int k)
{
    for (int i = k; i + 1 < KillFeed.count; ++i) {
        KillFeed.lines[i] = std::move(KillFeed.lines[i + 1]);
        KillFeed.timeLeft[i] = KillFeed.timeLeft[i + 1];
    }
    --KillFeed.count;
    KillFeed.lines[KillFeed.count].clear();
    KillFeed.timeLeft[KillFeed.count] = 0;
}

}  // namespace

KillFeed_t KillFeed = OpeningKillFeed();

void ResetKillFeed()
{
    KillFeed = OpeningKillFeed();
}

// While hitTimer is positive the last attacker keeps the credit, and it runs down only on the
// ground, so a long fall still counts for them. Once it is spent, the next call makes p their own
// attacker, which PlayerDeath scores as a suicide.
void KillCreditStep(int p)
{
    PlayerSlot& player = Players[p];
    if (player.hitTimer <= 0)
        player.lastAttacker = p;
    else if (player.onGround)
        player.hitTimer -= FrameTime;
}

void PlayerDeath(int p)
{
    PlayerSlot& victim = Players[p];
    victim.dead = true;
    std::string line;
    if (victim.lastAttacker == p) {
        line = PlayerNames[p] + " killed himself!";
        --victim.frags;
    } else {
        const int attacker = victim.lastAttacker;
        line = PlayerNames[p] + " was killed by " + PlayerNames[attacker];
        ++Players[attacker].frags;
    }
    AddKillMessage(line);
    // Moves line away, so this must follow AddKillMessage.
    StepEvents.push_back({MatchEventKind::Death, victim.x, victim.y, victim.z, p, std::move(line)});
}

void AddKillMessage(const std::string& text)
{
    if (KillFeed.count == KillFeedLines)
        DropKillLine(0);
    KillFeed.lines[KillFeed.count] = text;
    KillFeed.timeLeft[KillFeed.count] = KillLineLifetime;
    ++KillFeed.count;
}

void KillFeedPass()
{
    for (int k = 0; k < KillFeed.count; ++k)
        KillFeed.timeLeft[k] -= FrameTime;
    int k = 0;
    // After a drop k stays put, since the next line has moved into it: times {0, 0, 3} drop twice
    // at k = 0.
    while (k < KillFeed.count) {
        if (KillFeed.timeLeft[k] <= 0)
            DropKillLine(k);
        else
            ++k;
    }
}
