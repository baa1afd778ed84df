#include "IServerConnection.h"

// The interface has no state; CreateInstance lives with its implementation.

IServerConnection::IServerConnection() {}

IServerConnection::IServerConnection(const IServerConnection&) {}

IServerConnection& IServerConnection::operator=(const IServerConnection&)
{
    return *this;
}

IServerConnection::~IServerConnection() {}
