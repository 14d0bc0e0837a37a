#pragma once

// A descriptor's name within its namespace. Until definition files name
// descriptors, every descriptor answers "TEST".
class CQualifiedName
{
public:
    const char* GetName() const { return "TEST"; }
    const char* GetFullName() const { return "TEST"; }
};
