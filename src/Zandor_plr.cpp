// The player and rocket tables, respawn, firing, rocket flight and explosions.
#include "Zandor_plr.h"

#include "Zandor_main.h"
#include "Zandor_map.h"

PlayerSlot Players[MaxPlayers];
int32_t PlayerCount = 0;
int32_t LocalPlayer = 0;
std::string PlayerNames[MaxPlayerNames];
Rocket Rockets[MaxRockets];
int32_t RocketCount = 0;

void ResetPlayersAndRockets()
{
    for (auto& p : Players)
        p = PlayerSlot{};
    for (auto& n : PlayerNames)
        n.clear();
    for (auto& r : Rockets)
        r = Rocket{};
    PlayerCount = 0;
    LocalPlayer = 0;
    RocketCount = 0;
}

void FireRocket(float, float, float, float, float, int) {}
void ExplodeRocket(int) {}
void RemoveRocket(int) {}
void Respawn(int) {}
void FireStep(int) {}
void RocketPass() {}
