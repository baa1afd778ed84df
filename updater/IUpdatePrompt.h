// The Yes/No question of an update run, asked on the worker thread. The
// program shows its prompt dialog; tests answer without one.
#pragma once

class IUpdatePrompt
{
public:
    virtual ~IUpdatePrompt() {}
    // IDOK accepts the offer; anything else declines it.
    virtual int AskToUpdate() = 0;
};
