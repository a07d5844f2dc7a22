// Catalogue cards for the deck builder tests, built from the shared valid record and changed per case.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/cards/catalog_card.h"
#include "tests/native/cards/catalog_fixtures.h"

namespace lumenfall::cards::testing {

inline CatalogCard catalogCard(const std::string& id, const std::string& canonical, core::Json changes = {}) {
  core::Json record = cardJson(id, canonical);
  if (changes.is_object()) {
    for (const auto& [field, value] : changes.items()) record[field] = value;
  }
  auto card = readCatalogCard(record);
  EXPECT_TRUE(card.has_value()) << record.dump();
  return card.value_or(CatalogCard{});
}

}  // namespace lumenfall::cards::testing
