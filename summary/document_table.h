// Ruled tables for the summary's document: column titles in bold over a
// rule, rows whose cells wrap inside their column (at word boundaries, or
// anywhere in a word longer than the column), numbers to the right, total
// rows in bold under a rule, and headings that span the table. Each row is
// a Piece for a PageFlow, measured when made; the table's width is never
// exceeded.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>
#include <vector>

#include "summary/document_flow.h"
#include "summary/document_text.h"

class QPaintDevice;

namespace daybook {

struct TableColumn {
  QString title;
  bool number = false;  // right-aligned, sized to its widest cell
  double weight = 1;    // a text column's share of the width left over
};

class DocumentTable {
 public:
  enum class Style { Plain, Total, Heading };

  // `rows` are the cells (or a sample of them) the columns are sized to:
  // number columns to their widest cell, text columns sharing what is left
  // by weight, and with `fitText` none wider than its widest cell needs.
  // The pieces' text goes to `text` when they are painted.
  DocumentTable(const QFont& font, QPaintDevice* device, TextBatch& text, double width,
                std::vector<TableColumn> columns, const std::vector<QStringList>& rows, bool fitText = true);

  Piece header() const;
  Piece row(const QStringList& cells, Style style = Style::Plain) const;
  // A row across all columns (a day of the log): `text` in bold, `detail`
  // after it in the plain font.
  Piece heading(const QString& text, const QString& detail = {}) const;

 private:
  // Lines of `text` wrapped into `width`.
  QStringList wrap(const QString& text, const QFont& font, double width) const;

  QFont font_, bold_;
  TextFace plain_, boldFace_;
  const QFontMetricsF& metrics_;
  QPaintDevice* device_;
  TextBatch& text_;
  double width_, pad_, line_;
  std::vector<TableColumn> columns_;
  std::vector<double> widths_;
};

}  // namespace daybook
