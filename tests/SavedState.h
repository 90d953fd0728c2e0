#pragma once

// Process-wide state a test changes, given back when the test ends, even when it failed: the
// next test in the same process starts from what the process had.

#include "sprak/Sprak.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/** Environment variables as they were. */
class SavedEnvironment
{
public:
    explicit SavedEnvironment (std::initializer_list<const char*> names)
    {
        for (const char* name : names)
        {
            const char* value = std::getenv (name);
            saved.emplace_back (name, value != nullptr ? std::optional<std::string> (value) : std::nullopt);
        }
    }

    ~SavedEnvironment()
    {
        for (const auto& [name, value] : saved)
        {
            if (value.has_value())
                setenv (name.c_str(), value->c_str(), 1);
            else
                unsetenv (name.c_str());
        }
    }

    SavedEnvironment (const SavedEnvironment&) = delete;
    SavedEnvironment& operator= (const SavedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

/** The language decision as it was. */
struct SavedLanguage
{
    bool decided = sprak::laddat(), english = sprak::lage();

    ~SavedLanguage()
    {
        sprak::laddat() = decided;
        sprak::lage() = english;
    }
};
