// Root of the framework's class tree.
#pragma once

class CObject
{
public:
    virtual ~CObject() {}

protected:
    CObject() {}

private:
    CObject(const CObject&);
    CObject& operator=(const CObject&);
};
