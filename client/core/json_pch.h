// Precompiled header: the JSON library dominates compile time of every reader.
#pragma once
#include <nlohmann/json.hpp>
