#pragma once

// The registration scripts of J82HQ (resources of type REGISTRY).
constexpr unsigned IDR_J82HQ_APPID = 101;
constexpr unsigned IDR_J82HQ_CLASS = 102;
