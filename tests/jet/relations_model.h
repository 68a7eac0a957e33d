// The relationships in the indexed writer's property test
// (writer_indexed_random_test.cpp): what Access's rules make of a write on
// a table at either end of a relationship that enforces integrity, worked
// out on the model's rows in the plainest way, a row at a time: a key that
// finds no row is refused, a delete or key change spreads through the
// cascades to the rows it reaches (again and again, a row deleted once), or
// is refused while rows still refer to it.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "indexed_writes_model.h"
#include "jet/db/relationships.h"

namespace jet::testing {

struct RelationRule {
  std::string name;
  std::string many, one;                         // tables
  std::vector<std::size_t> manyParts, oneParts;  // column positions, paired
  bool cascadeUpdates = false;
  bool cascadeDeletes = false;
  bool cascadeNull = false;
  // How the referenced columns' index compares texts: a key finds its row
  // when the index keys are equal (kana forms, width and case folded).
  std::vector<TextCollation> collations;
};

inline std::vector<RelationRule> relationRulesOf(Database& db) {
  std::vector<RelationRule> rules;
  for (const Relationship& r : readRelationships(db)) {
    if (!r.isEnforceable()) continue;
    RelationRule rule{r.name, r.table, r.referencedTable, {}, {}, r.cascadeUpdates, r.cascadeDeletes, r.cascadeNull, {}};
    auto positions = [&](const std::string& table, const std::vector<std::string>& columns) {
      const TableDef& t = db.table(table);
      std::vector<std::size_t> out;
      for (const auto& c : columns) out.push_back(static_cast<std::size_t>(t.columnPosition(t.findColumn(c)->number)));
      return out;
    };
    rule.manyParts = positions(r.table, r.columns);
    rule.oneParts = positions(r.referencedTable, r.referencedColumns);
    const TableDef& one = db.table(r.referencedTable);
    for (const auto& name : r.referencedColumns) {
      const ColumnDef& column = *one.findColumn(name);
      const std::uint16_t codePage = column.codePage != 0 ? column.codePage : db.header().codePage;
      rule.collations.push_back(textCollationFor(db.format().version, column.sortOrder, codePage));
    }
    rules.push_back(std::move(rule));
  }
  return rules;
}

// A row's key at `parts` as the referenced index compares it (texts by
// their keys in `collations`); nullopt when a column is null.
inline std::optional<std::vector<std::string>> relationKey(const Row& row, const std::vector<std::size_t>& parts,
                                                           const std::vector<TextCollation>& collations) {
  std::vector<std::string> key;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const Value& v = row[parts[k]];
    KeyBytes text;
    if (auto p = std::get_if<std::string>(&v); p && appendTextKey(collations.at(k), *p, true, text)) {
      key.push_back("K" + std::string(text.begin(), text.end()));
      continue;
    }
    auto part = keyPart(v);
    if (!part) return std::nullopt;
    key.push_back(*part);
  }
  return key;
}

inline std::vector<Value> valuesAt(const Row& row, const std::vector<std::size_t>& parts) {
  std::vector<Value> out;
  for (std::size_t p : parts) out.push_back(row[p]);
  return out;
}

// One write worked out on a copy of the model's rows.
class RelationsModel {
 public:
  using Place = std::pair<std::string, RowLocation>;

  RelationsModel(const Model& model, const std::vector<RelationRule>& rules) : model_(model), rules_(rules) {
    for (const auto& [name, t] : model) rows_[name] = t.rows;
  }

  // The errors the write may give (none: it is accepted). Afterwards
  // changes() holds every row it changes besides its own.
  std::set<ErrorCode> insert(const std::string& table, const Row& row) {
    const Place self{table, RowLocation{0xFFFFFFFF, 0}};
    rows_[table][self.second] = row;
    changed_.insert(self);
    return settle(self);
  }

  std::set<ErrorCode> update(const std::string& table, RowLocation at, const Row& after) {
    rows_[table][at] = after;
    changed_.insert({table, at});
    pending_.push_back({table, at});
    return settle({table, at});
  }

  std::set<ErrorCode> remove(const std::string& table, RowLocation at) {
    deleteRow({table, at});
    return settle({table, at});
  }

  // Rows the write changes besides its own: the new row, or nullopt for a deleted one.
  std::map<Place, std::optional<Row>> changes() const {
    std::map<Place, std::optional<Row>> out;
    for (const Place& p : deleted_)
      if (p != root_) out[p] = std::nullopt;
    for (const Place& p : changed_)
      if (p != root_ && !deleted_.count(p) && rows_.at(p.first).at(p.second) != original(p)) out[p] = rows_.at(p.first).at(p.second);
    return out;
  }

 private:
  const Row& original(const Place& p) const { return model_.at(p.first).rows.at(p.second); }
  bool known(const std::string& table) const { return rows_.count(table) != 0; }

  // Live rows of `table` whose key at `parts` is `key`.
  std::vector<Place> referring(const std::string& table, const std::vector<std::size_t>& parts,
                               const std::vector<TextCollation>& collations, const std::vector<std::string>& key) {
    std::vector<Place> out;
    for (const auto& [at, row] : rows_[table])
      if (!deleted_.count({table, at}) && relationKey(row, parts, collations) == key) out.push_back({table, at});
    return out;
  }

  void deleteRow(const Place& first) {
    std::deque<Place> queue{first};
    deleted_.insert(first);
    while (!queue.empty()) {
      const Place p = queue.front();
      queue.pop_front();
      for (const RelationRule& rule : rules_) {
        if (rule.one != p.first || !rule.cascadeDeletes || !known(rule.many)) continue;
        const auto key = relationKey(original(p), rule.oneParts, rule.collations);
        if (!key) continue;
        for (const Place& r : referring(rule.many, rule.manyParts, rule.collations, *key))
          if (deleted_.insert(r).second) queue.push_back(r);
      }
    }
  }

  std::set<ErrorCode> settle(const Place& root) {
    root_ = root;
    std::set<ErrorCode> refusals;
    // Rows still referring to a deleted row take nulls, or refuse.
    for (const Place& d : std::set<Place>(deleted_)) {
      for (const RelationRule& rule : rules_) {
        if (rule.one != d.first || rule.cascadeDeletes || !known(rule.many)) continue;
        const auto key = relationKey(original(d), rule.oneParts, rule.collations);
        if (!key) continue;
        for (const Place& r : referring(rule.many, rule.manyParts, rule.collations, *key)) {
          if (!rule.cascadeNull) {
            refusals.insert(ErrorCode::Constraint);
            continue;
          }
          for (std::size_t p : rule.manyParts) rows_[r.first][r.second][p] = Null{};
          changed_.insert(r);
          pending_.push_back(r);
        }
      }
    }
    // Changed keys on the one side go to the referring rows, or refuse.
    while (!pending_.empty() && refusals.empty()) {
      const Place u = pending_.front();
      pending_.pop_front();
      const Row& before = original(u);
      const Row& now = rows_[u.first][u.second];
      for (const RelationRule& rule : rules_) {
        if (rule.one != u.first || !known(rule.many)) continue;
        const auto oldKey = relationKey(before, rule.oneParts, rule.collations);
        if (!oldKey || valuesAt(before, rule.oneParts) == valuesAt(now, rule.oneParts)) continue;
        for (const Place& r : referring(rule.many, rule.manyParts, rule.collations, *oldKey)) {
          if (!rule.cascadeUpdates) {
            if (relationKey(now, rule.oneParts, rule.collations) != oldKey) refusals.insert(ErrorCode::Constraint);
            continue;
          }
          Row& row = rows_[r.first][r.second];
          if (valuesAt(row, rule.manyParts) == valuesAt(now, rule.oneParts)) continue;
          for (std::size_t k = 0; k < rule.manyParts.size(); ++k) row[rule.manyParts[k]] = now[rule.oneParts[k]];
          changed_.insert(r);
          pending_.push_back(r);
        }
      }
    }
    // Every key given to the many side finds its row.
    for (const Place& c : changed_) {
      if (deleted_.count(c)) continue;
      const Row& now = rows_[c.first][c.second];
      const bool inserted = !model_.at(c.first).rows.count(c.second);
      for (const RelationRule& rule : rules_) {
        if (rule.many != c.first || !known(rule.one)) continue;
        const auto key = relationKey(now, rule.manyParts, rule.collations);
        if (!key || (!inserted && relationKey(original(c), rule.manyParts, rule.collations) == key)) continue;
        if (referring(rule.one, rule.oneParts, rule.collations, *key).empty()) refusals.insert(ErrorCode::Constraint);
      }
    }
    // The rows the cascade reaches meet their own indexes.
    for (const auto& [place, row] : changes()) {
      const TableModel& t = model_.at(place.first);
      for (ErrorCode code : t.refusals(&original(place), row ? &*row : nullptr, place.second)) refusals.insert(code);
    }
    return refusals;
  }

  const Model& model_;
  const std::vector<RelationRule>& rules_;
  std::map<std::string, std::map<RowLocation, Row>> rows_;
  std::set<Place> deleted_, changed_;
  std::deque<Place> pending_;
  Place root_;
};

}  // namespace jet::testing
