// Materials. Stand-in: no material is ever created.
#pragma once

class cHcBaseMaterial
{
public:
    static void removeAll();
};
