#include "IServerConnection.h"

// The interface has no state; CreateInstance lives with its implementation.

IServerConnection::IServerConnection() {}

IServerConnection::IServerConnection(const IServerConnection&) {}

IServerConnection& IServerConnection::operator=(const IServerConnection&)
{
    return *this;
}

IServerConnection::~IServerConnection() {}

// A connection with no transport of its own has no limits to set.
void IServerConnection::SetTransferLimits(long, long, long) {}
