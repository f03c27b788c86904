#pragma once

// What a fake component's library offers the tests that drive it.
#define J82_FAKE_API __attribute__((visibility("default")))
