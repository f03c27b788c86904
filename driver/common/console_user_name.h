#pragma once

// The name of the user logged on at the console: the console session's user
// through the session API, else the calling thread's user, else "USER".
#include <string>

std::u16string GetConsoleUserName();
