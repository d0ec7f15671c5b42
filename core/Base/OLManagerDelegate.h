#pragma once
// The interface every manager offers to the registry.
class OLManagerDelegate
{
public:
    virtual ~OLManagerDelegate() = default;
    // Sent once by the registry after every manager exists.
    virtual void initialize() = 0;
    // Sent when the login status becomes 0 (logged out): drop the per-user state.
    virtual void reset() = 0;
};
