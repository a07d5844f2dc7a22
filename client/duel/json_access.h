// The never-throwing JSON accessors of client/core, under the names the duel checks use.
#pragma once

#include "client/core/json_access.h"

namespace lumenfall::duel::detail {

using core::absent;
using core::countOf;
using core::element;
using core::itemsOf;
using core::Json;
using core::member;
using core::numberEquals;
using core::numberOf;
using core::textEquals;
using core::textOf;

}  // namespace lumenfall::duel::detail
