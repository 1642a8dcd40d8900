// The step a server and its clients run: every human slot's record alike. RunStep leaves
// the local player's actions to its own commands; over the network slot 0 is a client
// like any other, so its actions are taken here, each when the player may take it then.
#pragma once
#include "Zandor_stepinput.h"

void RunMatchStep(const SlotInputs_t& inputs);
