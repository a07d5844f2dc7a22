// Names, destination labels and the telling apart of same-named objects on the v2 table.
#include "client/v2/object_names.h"

#include <gtest/gtest.h>

#include "tests/native/v2/v2_fixtures.h"

namespace lumenfall::v2 {
namespace {

using testing::baseProjection;

// Builds the smallest battlefield object the naming code can work on, always owned by p2. A null
// location leaves the key out, so the tests meet an absent location and not one that is present
// but null.
Json unit(std::string id, std::string name, Json location, std::string visibility = "public") {
  Json object = {
      {"objectId", std::move(id)},           {"zone", "battlefield"},  {"ownerPlayerId", "p2"}, {"faceDown", false},
      {"visibility", std::move(visibility)}, {"name", std::move(name)}};
  if (!location.is_null()) object["location"] = std::move(location);
  return object;
}

const Json kMyBaseLocation = {{"kind", "base"}, {"playerId", "p1"}};
const Json kBf1 = {{"kind", "battlefield"}, {"battlefieldId", "bf-1"}};
const Json kBf2 = {{"kind", "battlefield"}, {"battlefieldId", "bf-2"}};

// A name that is unique in the list stays bare, a shared name gains its place, and numbers come in
// only when some place is unknown or shared. Numbers then cover the whole group and run place by
// place: with units at bf-1, base, bf-1 the two at bf-1 take #1 and #2 and the one at the base
// takes #3, though it stands second in the input.
TEST(V2ObjectNames, SameNamedObjectsAreToldApartByPlaceAndNumber) {
  struct Case {
    const char* what;
    std::vector<Json> objects;
    // Matches objects by index, since labels come back in input order even when the numbering
    // follows places.
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {"unique names stay plain", {unit("a", "哨兵", kBf1), unit("b", "斥候", kBf1)}, {"哨兵", "斥候"}},
      {"different places, no numbers",
       {unit("a", "哨兵", kMyBaseLocation), unit("b", "哨兵", kBf2)},
       {"哨兵 · 我的基地", "哨兵 · bf-2"}},
      {"a shared place numbers all, grouped by place",
       {unit("a", "哨兵", kBf1), unit("b", "哨兵", kMyBaseLocation), unit("c", "哨兵", kBf1)},
       {"哨兵 · bf-1 #1", "哨兵 · 我的基地 #3", "哨兵 · bf-1 #2"}},
      {"an unknown place numbers all",
       {unit("a", "哨兵", kBf1), unit("b", "哨兵", nullptr)},
       {"哨兵 · bf-1 #1", "哨兵 · 位置未明 #2"}},
      {"an owner-only object has no known place",
       {unit("a", "哨兵", kBf2, "owner-only"), unit("b", "哨兵", kBf1)},
       {"哨兵 · 位置未明 #1", "哨兵 · bf-1 #2"}},
  };
  const Json projection = baseProjection();
  // No catalogue is loaded here, so the expected names can only come from the objects' own name
  // fields.
  const V2CardIndex index;
  const V2Names names(projection, index);
  for (const Case& c : cases) {
    std::vector<const Json*> objects;
    // Iterates by reference because the addresses are kept: pointers to a loop copy would dangle
    // before the labels are computed.
    for (const Json& object : c.objects) objects.push_back(&object);
    EXPECT_EQ(names.disambiguatedLabels(objects), c.labels) << c.what;
  }
}

TEST(V2ObjectNames, DestinationLabelsNameBasesAndBattlefields) {
  Json projection = baseProjection();
  // A projected battlefield object lends its name to the battlefield.
  projection["objects"].push_back({{"objectId", "bf-2"},
                                   {"zone", "battlefield"},
                                   {"ownerPlayerId", "p1"},
                                   {"faceDown", false},
                                   {"visibility", "public"},
                                   {"name", "Sunken Gate"}});
  const V2CardIndex index;
  const V2Names names(projection, index);
  using K = V2Destination::Kind;
  // p1 is the viewer, so its base reads as the viewer's own. A seated opponent is named, and the
  // unseated p9 falls back to the generic word for an opponent.
  EXPECT_EQ(names.destinationLabel({K::Base, "p1"}), "我的基地");
  EXPECT_EQ(names.destinationLabel({K::Base, "p2"}), "暮影 的基地");
  EXPECT_EQ(names.destinationLabel({K::Base, "p9"}), "对手 的基地");
  EXPECT_EQ(names.destinationLabel({K::Battlefield, "bf-2"}), "战场 Sunken Gate");
  // The second argument drops the leading word for battlefield and leaves the name alone.
  EXPECT_EQ(names.destinationLabel({K::Battlefield, "bf-2"}, true), "Sunken Gate");
  EXPECT_EQ(names.destinationLabel({K::Battlefield, "bf-1"}), "战场 bf-1");
  // A null id and an unknown id differ: null becomes the word for none, while an unknown id is
  // shown as it stands.
  EXPECT_EQ(names.playerNameOrNone(Json(nullptr)), "无");
  EXPECT_EQ(names.playerNameOrNone(Json("p9")), "p9");
}

cards::CatalogCard card(std::string id, std::string canonical, std::string name, std::string localized) {
  cards::CatalogCard c;
  c.id = std::move(id);
  c.canonicalCardId = std::move(canonical);
  c.name = std::move(name);
  c.localizedName = std::move(localized);
  return c;
}

TEST(V2ObjectNames, CatalogueNamesComeFirstAndConflictingKeysAreDropped) {
  const std::vector<cards::CatalogCard> catalogue = {
      card("c-tide-3", "tide-3", "Tide Guard", "潮汐守卫"),
      card("c-ember-1", "ember-1", "Ember Adept", " 余烬术士 "),
      // Two printings naming one canonical card differently: neither name is trusted.
      card("c-x-1", "x", "Twin", "双子甲"),
      card("c-x-2", "x", "Twin", "双子乙"),
  };
  // Conflicts are settled key by key. Both "x" and "Twin" lead to two different localized names
  // and are dropped, while each printing id still leads to one and keeps it.
  const V2CardIndex index = buildCardIndex(catalogue, {});
  Json projection = baseProjection();
  const V2Names names(projection, index);
  const Json& unitObject = projection["objects"][0];
  EXPECT_EQ(names.objectName(unitObject), "潮汐守卫");
  // The catalogue holds this name with a space on either side, and it comes back trimmed.
  EXPECT_EQ(names.cardName("c-ember-1"), "余烬术士");
  EXPECT_EQ(names.localizedCardName("x"), std::nullopt);
  EXPECT_EQ(names.localizedEnglishName("Twin"), std::nullopt);
  EXPECT_EQ(names.localizedCardName("c-x-1"), "双子甲");
  // Where localizedCardName gives nothing for a dropped key, cardName falls back to the key
  // itself.
  EXPECT_EQ(names.cardName("x"), "x");
  // Without a name or card id, the object id.
  EXPECT_EQ(names.objectName(projection["objects"][2]), "o-facedown-1");
  // An English name the catalogue knows is shown localized.
  Json named = unit("n", "Tide Guard", kBf1);
  // This unit has no card id, so its English name is the only way into the catalogue.
  EXPECT_EQ(names.objectName(named), "潮汐守卫");
}

}  // namespace
}  // namespace lumenfall::v2
