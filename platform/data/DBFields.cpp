// Field values: conversions between the kinds a field holds and the text a
// user types, and the checks a value passes before a field takes it.
#include "platform/data/DBFields.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include <QDateTime>
#include <QString>

#include "platform/data/DB.h"

namespace {

// Strips spaces and tabs only, so a line break at either end stays and makes the parsers below
// reject the text. Blank text comes back empty, which IsEmptyText and SetText rely on.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  // Without this return, `first` would be npos for blank text and substr would throw out_of_range.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A whole number in `text` (an optional sign, digits, nothing else).
std::optional<std::int64_t> ParseInteger(const std::string& text) {
  std::string t = Trimmed(text);
  // from_chars accepts a leading minus but not a plus, so the plus has to go first.
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  // from_chars stops at the first character it can't use and still reports success, so the end
  // pointer must be compared too: "12a" yields 12 with `end` at the "a", and is refused. A number
  // beyond 64 bits is refused through `error`.
  if (t.empty() || error != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

// Works like ParseInteger, with the point as decimal separator whatever the locale: "1,5" stops at
// the comma and is refused.
std::optional<double> ParseFloat(const std::string& text) {
  std::string t = Trimmed(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  double value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  // from_chars also reads "inf" and "nan" as numbers; the isfinite test keeps them out.
  if (t.empty() || error != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Ignores case, so the "True" and "False" that TVariant::AsString writes read back as the same
// values.
std::optional<bool> ParseBoolean(const std::string& text) {
  const QString t = QString::fromStdString(Trimmed(text)).toLower();
  if (t == "true" || t == "yes" || t == "1" || t == "-1") return true;
  if (t == "false" || t == "no" || t == "0") return false;
  return std::nullopt;
}

constexpr TDateTime kQtDayOfEpoch = 2415019;  // QDate's Julian day of 30 Dec 1899

// The whole part counts days from 30 Dec 1899 and the fraction is the time of day. The date and
// time are taken as they stand, with no time zone conversion.
TDateTime FromQDateTime(const QDateTime& when) {
  const TDateTime day = static_cast<TDateTime>(when.date().toJulianDay() - kQtDayOfEpoch);
  const double time = when.time().msecsSinceStartOfDay() / 86400000.0;
  // The fraction always points away from zero, so before day 0 it is subtracted: 06:00 on 29 Dec
  // 1899 is day -1 and becomes -1.25, not -0.75. DateTimeText undoes this with trunc and fabs.
  return day >= 0 ? day + time : day - time;
}

// A date, with or without a time of day, in the locale's short form or as
// ISO 8601.
std::optional<TDateTime> ParseDateTime(const std::string& text) {
  const QString t = QString::fromStdString(Trimmed(text));
  const TFormatSettings& settings = FormatSettings();
  // The empty suffix tries a date alone, which gives midnight. Each format must match the whole
  // text, so a date with a time fails the first try and goes on to the next.
  for (const QString& timeFormat : {QString(), QString(" HH:mm:ss"), QString(" HH:mm")}) {
    const QDateTime local =
        settings.Locale.toDateTime(t, settings.ShortDateFormat + timeFormat);
    if (local.isValid()) return FromQDateTime(local);
  }
  const QDateTime iso = QDateTime::fromString(t, Qt::ISODate);
  if (iso.isValid()) return FromQDateTime(iso);
  const QDate isoDate = QDate::fromString(t, Qt::ISODate);
  if (isoDate.isValid()) return FromQDateTime(QDateTime(isoDate, QTime(0, 0)));
  return std::nullopt;
}

// Midnight values show the date alone. For others the time comes from the size of the fraction,
// whatever the sign: 0.75 gives 64800 seconds and " 18:00:00", and -1.25 gives 21600 seconds and "
// 06:00:00".
std::string DateTimeText(TDateTime value) {
  std::string text = DateToStr(value);
  const double fraction = std::fabs(value - std::trunc(value));
  if (fraction == 0) return text;
  const int seconds = static_cast<int>(std::lround(fraction * 86400));
  char time[16];
  std::snprintf(time, sizeof time, " %02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60,
                seconds % 60);
  return text + time;
}

// to_chars writes the shortest text that reads back as the same double, independent of locale, so
// ParseFloat recovers a finite value exactly. 32 characters are enough for any double in this
// form.
std::string FloatText(double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

// Being noreturn, it can end a switch case in the conversions below without a return or break
// after it.
[[noreturn]] void NotA(const std::string& text, const char* kind) {
  throw EConvertError("'" + text + "' is not a valid " + kind + " value");
}

// Characters of UTF-8 text, a whole character at a time, at most `size`.
std::string CutToCharacters(const std::string& text, int size) {
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and aren't counted.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Cuts where character number size + 1 begins, so no character is split. With size 2, "añb"
    // (bytes 61 C3 B1 62) reaches count 2 at the "b", index 3, and the first three bytes are kept.
    if (count++ == size) return text.substr(0, i);
  }
  return text;
}

}  // namespace

// ---- TVariant ------------------------------------------------------------------

TVariant TVariant::FromDateTime(TDateTime value) {
  TVariant v;
  v.type_ = TVarType::varDate;
  v.float_ = value;
  return v;
}

// Null reads as false and any nonzero number as true. Text must be one of the words ParseBoolean
// knows; blank text throws, which is why TBooleanField::Converted sorts it out first.
bool TVariant::AsBoolean() const {
  switch (type_) {
    case TVarType::varNull: return false;
    case TVarType::varBoolean:
    case TVarType::varInteger: return int_ != 0;
    case TVarType::varFloat:
    case TVarType::varDate: return float_ != 0;
    case TVarType::varString:
      if (auto b = ParseBoolean(text_)) return *b;
      NotA(text_, "boolean");
  }
  return false;
}

int TVariant::AsInteger() const {
  switch (type_) {
    case TVarType::varNull: return 0;
    case TVarType::varBoolean:
    case TVarType::varInteger: return static_cast<int>(int_);
    case TVarType::varFloat:
    case TVarType::varDate:
      // Written as a negated "less than" so that NaN, which fails every comparison, also throws
      // instead of reaching lround.
      if (!(std::fabs(float_) < 2147483648.0)) NotA(FloatText(float_), "integer");
      // Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
      return static_cast<int>(std::lround(float_));
    case TVarType::varString:
      if (auto i = ParseInteger(text_); i && *i >= INT32_MIN && *i <= INT32_MAX)
        return static_cast<int>(*i);
      NotA(text_, "integer");
  }
  return 0;
}

double TVariant::AsFloat() const {
  switch (type_) {
    case TVarType::varNull: return 0;
    case TVarType::varBoolean:
    case TVarType::varInteger: return static_cast<double>(int_);
    case TVarType::varFloat:
    case TVarType::varDate: return float_;
    case TVarType::varString:
      if (auto f = ParseFloat(text_)) return *f;
      NotA(text_, "floating point");
  }
  return 0;
}

// Anything but text goes through AsFloat, so a number is taken as a day count and null becomes 0,
// which is 30 Dec 1899. Callers that must tell null from that date have to check IsNull first.
TDateTime TVariant::AsDateTime() const {
  if (type_ != TVarType::varString) return AsFloat();
  if (auto d = ParseDateTime(text_)) return *d;
  throw EConvertError("'" + text_ + "' is not a valid date");
}

std::string TVariant::AsString() const {
  switch (type_) {
    case TVarType::varNull: return {};
    case TVarType::varBoolean: return int_ ? "True" : "False";
    case TVarType::varInteger: return std::to_string(int_);
    case TVarType::varFloat: return FloatText(float_);
    case TVarType::varDate: return DateTimeText(float_);
    case TVarType::varString: return text_;
  }
  return {};
}

// Compares without converting: an integer 1 and a float 1.0 are different, and so are null and an
// empty string. Two nulls are equal.
bool TVariant::operator==(const TVariant& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
    case TVarType::varNull: return true;
    case TVarType::varBoolean:
    case TVarType::varInteger: return int_ == other.int_;
    case TVarType::varFloat:
    case TVarType::varDate: return float_ == other.float_;
    case TVarType::varString: return text_ == other.text_;
  }
  return false;
}

// ---- TField ---------------------------------------------------------------------

std::string FieldTypeName(TFieldType type) {
  switch (type) {
    case TFieldType::ftString: return "String";
    case TFieldType::ftInteger: return "Integer";
    case TFieldType::ftAutoInc: return "AutoInc";
    case TFieldType::ftBoolean: return "Boolean";
    case TFieldType::ftDateTime: return "DateTime";
    case TFieldType::ftFloat: return "Float";
    case TFieldType::ftUnknown: break;
  }
  return "Unknown";
}

TField::TField(TComponent* owner, TFieldType type) : TComponent(owner), dataType_(type) {}

// The lookup data set is told first, so it keeps no pointer to a field that is gone. RemoveField
// runs even when closing threw, for the same reason.
TField::~TField() {
  if (lookupDataSet_) lookupDataSet_->RemoveLookupUser(this);
  if (!dataSet_) return;
  // Records without one of their fields make no sense: the data set closes,
  // as it does when the window that owns both is destroyed.
  try {
    dataSet_->CloseForDestruction();
  } catch (...) {
    // A handler failed while the owner is being destroyed: nobody is left to tell.
  }
  dataSet_->RemoveField(this);
}

void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  // Both data sets are checked before anything changes, so a refused move leaves the field where
  // it was. Passing the current data set returns earlier and is allowed even while it is open.
  if ((dataSet && dataSet->Active()) || (dataSet_ && dataSet_->Active()))
    throw EDatabaseError("Field '" + fieldName_ + "': fields cannot be added to or removed from " +
                         "an open data set");
  if (dataSet_) dataSet_->RemoveField(this);
  if (dataSet) dataSet->AddField(this);
}

// Keeps the registration in step with the pointer: the old data set forgets this field before the
// new one learns of it. The destructor counts on this when it unregisters from lookupDataSet_.
void TField::SetLookupDataSet(TDataSet* dataSet) {
  if (dataSet == lookupDataSet_) return;
  if (lookupDataSet_) lookupDataSet_->RemoveLookupUser(this);
  lookupDataSet_ = dataSet;
  if (lookupDataSet_) lookupDataSet_->AddLookupUser(this);
}

// An explicit width wins. Otherwise a string field is as wide as its size, or 20 when it has none,
// and other types get a fixed width.
int TField::DisplayWidth() const {
  if (displayWidth_ > 0) return displayWidth_;
  switch (dataType_) {
    case TFieldType::ftString: return size_ > 0 ? size_ : 20;
    case TFieldType::ftBoolean: return 5;
    case TFieldType::ftDateTime: return 18;
    default: return 10;
  }
}

// A field without a data set can't be modified, nor can a lookup field, whatever readOnly_ says.
bool TField::CanModify() const {
  return !readOnly_ && fieldKind_ != TFieldKind::fkLookup && dataSet_ && dataSet_->CanModify();
}

// Searches the data set's list on each call, so the result follows any reordering. Gives -1 for a
// field that has no data set.
int TField::Index() const {
  if (!dataSet_) return -1;
  const auto& fields = dataSet_->Fields();
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i] == this) return static_cast<int>(i);
  return -1;
}

// Without a data set the value is null, so the As... getters return "", 0 or false, while SetValue
// throws.
TVariant TField::Value() const { return dataSet_ ? dataSet_->GetFieldValue(this) : TVariant(); }

void TField::SetValue(const TVariant& value) {
  if (!dataSet_) throw EDatabaseError("Field '" + fieldName_ + "' belongs to no data set");
  dataSet_->SetFieldValue(this, value);
}

std::string TField::AsString() const { return Value().AsString(); }
void TField::SetAsString(const std::string& value) { SetValue(TVariant(value)); }
int TField::AsInteger() const { return Value().AsInteger(); }
void TField::SetAsInteger(int value) { SetValue(TVariant(value)); }
double TField::AsFloat() const { return Value().AsFloat(); }
void TField::SetAsFloat(double value) { SetValue(TVariant(value)); }
TDateTime TField::AsDateTime() const { return Value().AsDateTime(); }
void TField::SetAsDateTime(TDateTime value) { SetValue(TVariant::FromDateTime(value)); }
bool TField::AsBoolean() const { return Value().AsBoolean(); }
void TField::SetAsBoolean(bool value) { SetValue(TVariant(value)); }

// Blank input clears a field of any type but string; a string field stores the blanks as typed.
void TField::SetText(const std::string& text) {
  if (Trimmed(text).empty() && dataType_ != TFieldType::ftString)
    Clear();
  else
    SetAsString(text);
}

// The base class accepts any value unchanged. The overrides turn a value into the field's own type
// or throw, and leave null as null.
TVariant TField::Converted(const TVariant& value) const { return value; }

static bool IsEmptyText(const TVariant& value) {
  return value.Type() == TVarType::varString && Trimmed(value.AsString()).empty();
}

TStringField::TStringField(TComponent* owner) : TField(owner, TFieldType::ftString) {}

// Empty text stays empty text here, whereas the other field types turn it into null. Size counts
// characters, not bytes, and longer text is cut without an error; a size of 0 or less means no
// limit.
TVariant TStringField::Converted(const TVariant& value) const {
  if (value.IsNull()) return value;
  const std::string text = value.AsString();
  return Size() > 0 ? TVariant(CutToCharacters(text, Size())) : TVariant(text);
}

TIntegerField::TIntegerField(TComponent* owner) : TField(owner, TFieldType::ftInteger) {}

// Works in 64 bits and narrows to int only after the range check, so a number too large for int is
// reported with the allowed range instead of wrapping.
TVariant TIntegerField::Converted(const TVariant& value) const {
  if (value.IsNull() || IsEmptyText(value)) return TVariant();
  std::int64_t number = 0;
  // Holds the value as it was given, for the error message. With a maximum of 2, a float 2.5
  // rounds to 3 and fails, and the message says 2.5.
  std::string shown;
  if (value.Type() == TVarType::varString) {
    const auto parsed = ParseInteger(value.AsString());
    if (!parsed) NotA(value.AsString(), "integer");
    number = *parsed;
    shown = Trimmed(value.AsString());
  } else if (value.Type() == TVarType::varFloat || value.Type() == TVarType::varDate) {
    const double f = value.AsFloat();
    // The limit lies just under 2^63 (about 9.223e18), so llround can't overflow. NaN fails the
    // comparison and throws as well.
    if (!(std::fabs(f) < 9.2e18)) NotA(FloatText(f), "integer");
    number = std::llround(f);
    shown = FloatText(f);
  } else {
    number = value.AsInteger();
    shown = std::to_string(number);
  }
  if (number < MinValue() || number > MaxValue())
    throw EDatabaseError(shown + " is not a valid value for field '" + FieldName() +
                         "'. The allowed range is " + std::to_string(MinValue()) + " to " +
                         std::to_string(MaxValue()));
  return TVariant(static_cast<int>(number));
}

TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner, TFieldType::ftAutoInc) {
  SetReadOnly(true);
}

TBooleanField::TBooleanField(TComponent* owner) : TField(owner, TFieldType::ftBoolean) {}

TVariant TBooleanField::Converted(const TVariant& value) const {
  if (value.IsNull() || IsEmptyText(value)) return TVariant();
  return TVariant(value.AsBoolean());
}

TDateTimeField::TDateTimeField(TComponent* owner) : TField(owner, TFieldType::ftDateTime) {}

// Blank text is caught first because AsDateTime would throw on it. A plain number passes as a day
// count and comes out tagged as a date.
TVariant TDateTimeField::Converted(const TVariant& value) const {
  if (value.IsNull() || IsEmptyText(value)) return TVariant();
  return TVariant::FromDateTime(value.AsDateTime());
}

TFloatField::TFloatField(TComponent* owner) : TField(owner, TFieldType::ftFloat) {}

TVariant TFloatField::Converted(const TVariant& value) const {
  if (value.IsNull() || IsEmptyText(value)) return TVariant();
  return TVariant(value.AsFloat());
}
