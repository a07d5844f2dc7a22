/*
 * Turns pasted JSON text into a deck and a working deck back into JSON text. parseDeckFile checks
 * the text from the outside in: top level, name, zones, then cards resolved against a catalogue
 * index built for that one call. The readers under it return a message or nothing and fill the
 * deck as they go, so the first problem ends the import and the partly filled deck is dropped.
 * importDeckText hands only a complete deck to its callback.
 */
#include "client/cards/deck_import_export.h"

#include <algorithm>
#include <unordered_map>

#include "client/cards/deck_library.h"
#include "client/core/utf8.h"

namespace lumenfall::cards {
namespace {

using core::Json;

// Limits one card in one zone of an imported file. The message in takeCard spells out the number,
// so the two must change together.
constexpr std::int64_t kMaxImportQuantity = 60;

// Keys with a special meaning on JavaScript objects. They are refused at the top level, as zone
// names and as card ids; inside a card entry the check for unknown fields refuses them.
bool isReserved(std::string_view key) {
  return key == "__proto__" || key == "prototype" || key == "constructor";
}

// Printing ids and, for ids that name no printing, the printings carrying them as their card identity.
class CardReferences {
 public:
  // Both maps hold views of the catalogue's strings and pointers to its cards, so the vector must
  // outlive this index and stay unchanged. When an id repeats, emplace keeps the first card.
  explicit CardReferences(const std::vector<CatalogCard>& cards) {
    for (const CatalogCard& card : cards) {
      byId_.emplace(card.id, &card);
      byCanonicalId_[card.canonicalCardId].push_back(&card);
    }
  }
  const CatalogCard* printing(std::string_view id) const {
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : found->second;
  }
  const std::vector<const CatalogCard*>* canonical(std::string_view id) const {
    const auto found = byCanonicalId_.find(id);
    return found == byCanonicalId_.end() ? nullptr : &found->second;
  }

 private:
  std::unordered_map<std::string_view, const CatalogCard*> byId_;
  std::unordered_map<std::string_view, std::vector<const CatalogCard*>> byCanonicalId_;
};

bool isImportQuantity(const Json& value) {
  // Must come first: reading a double from a JSON value that is not a number would throw.
  if (!core::isSafeInteger(value)) return false;
  const double quantity = value.get<double>();
  return quantity >= 1 && quantity <= kMaxImportQuantity;
}

// The zone's message for this card, or none once the printing holds its quantity.
std::optional<std::string> takeCard(const std::string& zoneName, ZoneMap& zone, const std::string& id,
                                    const Json& quantity, const CardReferences& references) {
  if (isReserved(id)) return "卡组区域 " + zoneName + " 包含保留字段：" + id;
  if (!isImportQuantity(quantity)) {
    return "卡组区域 " + zoneName + " 中卡牌「" + id + "」的数量无效（需为 1 到 60 的整数）。";
  }
  // A printing id wins over a card identity of the same spelling. An identity is accepted only
  // when a single card carries it; its list is never empty, because the constructor creates it by
  // pushing a card, so front() has an element.
  const CatalogCard* printing = references.printing(id);
  if (!printing) {
    const auto* carriers = references.canonical(id);
    if (!carriers) return "卡组区域 " + zoneName + "：目录中不存在该卡牌：" + id;
    if (carriers->size() > 1) return "卡组区域 " + zoneName + "：该规范 ID 对应多个印刷，请使用具体印刷 ID：" + id;
    printing = carriers->front();
  }
  // Duplicates are found by printing id after resolution. If identity A has the single printing
  // A-1, listing both A and A-1 in one zone is refused at the second, while A-1 in another zone is
  // a separate entry.
  if (zone.count(printing->id)) return "卡组区域 " + zoneName + " 存在重复卡牌：" + printing->id;
  zone[printing->id] = static_cast<std::int64_t>(quantity.get<double>());
  return std::nullopt;
}

std::optional<std::string> readZoneEntries(const std::string& zoneName, const Json& entries, ZoneMap& zone,
                                           const CardReferences& references) {
  for (const Json& entry : entries) {
    if (!entry.is_object()) return "卡组区域 " + zoneName + " 的卡牌条目必须是对象。";
    for (const auto& [key, value] : entry.items()) {
      if (key != "cardId" && key != "quantity") return "卡组区域 " + zoneName + " 的卡牌条目包含未知字段：" + key;
    }
    const auto cardId = entry.find("cardId");
    if (cardId == entry.end() || !cardId->is_string() || !core::isNonBlank(*cardId)) {
      return "卡组区域 " + zoneName + " 的卡牌条目缺少有效的 cardId。";
    }
    const auto quantity = entry.find("quantity");
    // A missing quantity is passed on as JSON null, which takeCard refuses with the same message
    // as a wrong number.
    const Json missing;
    auto problem =
        takeCard(zoneName, zone, cardId->get<std::string>(), quantity == entry.end() ? missing : *quantity, references);
    if (problem) return problem;
  }
  return std::nullopt;
}

// Zones may come as maps or as entry lists, and one file may mix the two. A zone the file omits
// stays empty.
std::optional<std::string> readDeckZones(const Json& deck, Deck& result, const CardReferences& references) {
  for (const auto& [zoneName, value] : deck.items()) {
    if (isReserved(zoneName)) return "卡组区域包含保留字段：" + zoneName;
    const std::optional<DeckZone> zone = deckZoneByName(zoneName);
    if (!zone) return "未知的卡组区域：" + zoneName;
    ZoneMap& cards = result.zone(*zone);
    if (value.is_array()) {
      if (auto problem = readZoneEntries(zoneName, value, cards, references)) return problem;
    } else if (value.is_object()) {
      for (const auto& [id, quantity] : value.items()) {
        if (auto problem = takeCard(zoneName, cards, id, quantity, references)) return problem;
      }
    } else {
      return "卡组区域 " + zoneName + " 必须是「卡牌→数量」对象或卡牌条目数组。";
    }
  }
  return std::nullopt;
}

DeckFileReading refusal(std::string message) {
  return {std::nullopt, std::move(message)};
}

// Ids in UTF-16 code unit order, which differs from UTF-8 byte order only beyond the Basic Multilingual Plane.
std::u16string utf16Of(std::string_view utf8) {
  std::u16string units;
  for (std::size_t i = 0; i < utf8.size();) {
    const core::Utf8Char next = core::utf8CharAt(utf8, i);
    i += next.size;
    // Beyond U+FFFF a character takes two units, holding the upper and lower ten bits of the
    // offset. U+1F600 has offset 0xF600 and becomes D83D DE00, which sorts before U+FF21 although
    // its UTF-8 bytes sort after.
    if (next.codePoint >= 0x10000) {
      const char32_t offset = next.codePoint - 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(next.codePoint));
    }
  }
  return units;
}

}  // namespace

// Import and export both use this. Cleaning a cleaned name changes nothing, so an exported name
// reads back the same.
std::string importedDeckName(std::string_view name) {
  return cleanDeckName(name).value_or(std::string(kDefaultImportName));
}

DeckFileReading parseDeckFile(std::string_view text, const std::vector<CatalogCard>* cards) {
  if (core::trimWhiteSpace(text).empty()) return refusal("请粘贴卡组文件内容。");
  if (!cards) return refusal("卡牌目录不可用。");
  const Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return refusal("卡组文件不是有效的 JSON 文本。");
  if (!value.is_object()) return refusal("卡组文件的顶层必须是一个 JSON 对象。");
  for (const auto& [key, member] : value.items()) {
    if (isReserved(key)) return refusal("卡组文件包含保留字段：" + key);
  }
  // A missing or null name leaves this default, and a missing or null deck leaves six empty zones;
  // both are accepted. Other top-level fields are ignored unless reserved.
  DeckFile file{{}, std::string(kDefaultImportName)};
  if (const auto name = value.find("name"); name != value.end() && !name->is_null()) {
    if (!name->is_string()) return refusal("卡组名称必须是字符串。");
    file.name = importedDeckName(name->get<std::string>());
  }
  if (const auto deck = value.find("deck"); deck != value.end() && !deck->is_null()) {
    if (!deck->is_object()) return refusal("卡组字段 deck 必须是一个对象。");
    const CardReferences references(*cards);
    if (auto problem = readDeckZones(*deck, file.deck, references)) return refusal(std::move(*problem));
  }
  return {std::move(file), {}};
}

ImportResult importDeckText(std::string_view text, const std::vector<CatalogCard>* cards,
                            const AcceptImportedDeck& accept) {
  DeckFileReading reading = parseDeckFile(text, cards);
  if (!reading.file) return {false, "导入失败：" + reading.error, {}};
  if (!accept(reading.file->deck, reading.file->name)) {
    return {false, "导入失败：当前状态未接受该卡组，请稍后重试。", {}};
  }
  return {true, "已导入卡组「" + reading.file->name + "」。导入后需提交服务端校验。", reading.file->name};
}

std::string exportDeckText(std::string_view name, const Deck& deck) {
  Json zones = Json::object();
  for (const DeckZone zone : kDeckZones) {
    // The pointers refer to the deck's own map entries, so the loop below must bind each entry by
    // reference; pointers to loop copies would dangle.
    std::vector<std::pair<std::u16string, const std::pair<const std::string, std::int64_t>*>> sorted;
    for (const auto& entry : deck.zone(zone)) {
      if (entry.second >= 1 && isSafeQuantity(entry.second)) sorted.emplace_back(utf16Of(entry.first), &entry);
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json cards = Json::object();
    for (const auto& [key, entry] : sorted) cards[entry->first] = entry->second;
    zones[std::string(deckZoneName(zone))] = std::move(cards);
  }
  const Json file = {{"name", importedDeckName(name)}, {"deck", std::move(zones)}};
  return file.dump(2);
}

}  // namespace lumenfall::cards
