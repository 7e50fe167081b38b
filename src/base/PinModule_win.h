// Keeping the plug-in's code in memory after the host would unload it, for code that may still
// run then: a job stuck inside a host call, a window hook left in another program's chain, the
// rest of the plug-in's window procedure when the player closes inside its own. Any thread, but
// for the player's-thread calls below.
#pragma once

// Keeps this module mapped for as long as the process lives; it cannot be undone.
void PinModule() noexcept;

// Lives across a call from the plug-in's code on the player's thread into the player's own, inside
// which the player may quit and unload the plug-in (its window procedure, called on from the
// plug-in's hook): the plug-in's code goes on once that call returns. Player's thread only.
class PlayerCallOut {
  public:
    PlayerCallOut() noexcept;
    ~PlayerCallOut();
    PlayerCallOut(const PlayerCallOut&) = delete;
    PlayerCallOut& operator=(const PlayerCallOut&) = delete;
};

// The quit: keeps the module mapped when it runs inside a PlayerCallOut. Player's thread only.
void PinModuleInsidePlayerCallOut() noexcept;
