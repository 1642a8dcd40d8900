// The console's network commands: connect, disconnect, reconnect, say, status and the
// fake link's settings. Each takes the words the interpreter split.
#pragma once
#include "Zandor_con.h"

void ConnectCommand(const Words& w);
void DisconnectCommand();
void ReconnectCommand();
void SayCommand(const Words& w);
void StatusCommand();
void FakeLagCommand(const Words& w);
void FakeJitterCommand(const Words& w);
void FakeLossCommand(const Words& w);
