// Field objects: what a data set shows of one column (or of one looked-up or
// calculated value) of its current record, and the small variant that holds
// such a value.
//
// A field belongs to one data set. Fields the program declares are created
// by their owner (the window), given a name and then handed to the data set
// with SetDataSet before it opens; opening binds each data field to the
// column of that name, letter case ignored. A data set with no declared
// fields makes one field per column at open and frees them at close.
//
// Reading a field reads the data set's current record (or, while a grid
// asks for another row, that row: see TDataSet::DisplayTextAt). Setting one
// needs the data set in edit or insert state, except for calculated fields,
// which are set from OnCalcFields. Setting a data field marks the record
// modified; looked-up and calculated values never do.
#pragma once

#include <cstdint>
#include <string>

#include "platform/data/Classes.h"
#include "platform/data/SysUtils.h"

class TDataSet;

// ---- values -----------------------------------------------------------------

enum class TVarType { varNull, varBoolean, varInteger, varFloat, varDate, varString };

// One field value: empty (null), a yes/no, a 32-bit integer, a floating
// number, a date-time or UTF-8 text. Conversions between kinds follow what a
// user would type: "12" is the integer 12, a date as text is its short date
// form. A conversion that cannot be made throws EConvertError.
class TVariant {
 public:
  TVariant() = default;
  TVariant(bool value) : type_(TVarType::varBoolean), int_(value ? 1 : 0) {}
  TVariant(int value) : type_(TVarType::varInteger), int_(value) {}
  TVariant(double value) : type_(TVarType::varFloat), float_(value) {}
  TVariant(const std::string& value) : type_(TVarType::varString), text_(value) {}
  TVariant(std::string&& value) : type_(TVarType::varString), text_(std::move(value)) {}
  TVariant(const char* value) : type_(TVarType::varString), text_(value) {}
  // TDateTime is a double: dates are made with this function, so that a
  // date is never taken for a plain number.
  static TVariant FromDateTime(TDateTime value);

  TVarType Type() const { return type_; }
  bool IsNull() const { return type_ == TVarType::varNull; }

  // Null converts to false, 0, 0.0 and "" respectively.
  bool AsBoolean() const;
  int AsInteger() const;
  double AsFloat() const;
  TDateTime AsDateTime() const;
  std::string AsString() const;

  // Same kind and same value; two nulls are equal. Dates compare exactly.
  bool operator==(const TVariant& other) const;

 private:
  TVarType type_ = TVarType::varNull;
  std::int64_t int_ = 0;
  double float_ = 0;
  std::string text_;
};

// ---- fields -----------------------------------------------------------------

enum class TFieldKind { fkData, fkCalculated, fkLookup };

enum class TFieldType { ftUnknown, ftString, ftInteger, ftAutoInc, ftBoolean, ftDateTime, ftFloat };

// The name of a field type for messages ("String", "Integer", ...).
std::string FieldTypeName(TFieldType type);

class TField : public TComponent {
 public:
  ~TField() override;

  TFieldType DataType() const { return dataType_; }

  // The data set the field belongs to; setting it adds the field to that
  // data set's Fields (at the end) and removes it from the previous one.
  // Only while the data set is closed: otherwise EDatabaseError.
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);

  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& name) { fieldName_ = name; }
  // The column title a grid shows; the field name until set.
  std::string DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(const std::string& label) { displayLabel_ = label; }
  // Width in characters a grid gives the field; a default per kind until set.
  int DisplayWidth() const;
  void SetDisplayWidth(int width) { displayWidth_ = width; }
  // Characters a string field holds (text longer than that is cut when
  // set); 0 for the other kinds.
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  // Whether the field can be set now: not read-only, not looked up, and its
  // data set open (see TDataSet::CanModify).
  bool CanModify() const;
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }

  TFieldKind FieldKind() const { return fieldKind_; }
  void SetFieldKind(TFieldKind kind) { fieldKind_ = kind; }
  bool Lookup() const { return fieldKind_ == TFieldKind::fkLookup; }
  bool Calculated() const { return fieldKind_ == TFieldKind::fkCalculated; }

  // Position in the data set's Fields, or -1 without a data set.
  int Index() const;

  // Lookup fields: the value shown is LookupResultField of the row of
  // LookupDataSet whose LookupKeyFields equal this record's KeyFields (one
  // name each, or several separated by ';'). It is found in the file each
  // time it is read, through a cursor of its own: the list's current record
  // and its edits are never touched. Empty when a key is empty, no row
  // matches or the list is closed. Destroying the list data set clears
  // LookupDataSet.
  const std::string& KeyFields() const { return keyFields_; }
  void SetKeyFields(const std::string& names) { keyFields_ = names; }
  TDataSet* LookupDataSet() const { return lookupDataSet_; }
  void SetLookupDataSet(TDataSet* dataSet);
  const std::string& LookupKeyFields() const { return lookupKeyFields_; }
  void SetLookupKeyFields(const std::string& names) { lookupKeyFields_ = names; }
  const std::string& LookupResultField() const { return lookupResultField_; }
  void SetLookupResultField(const std::string& name) { lookupResultField_ = name; }

  // ---- the value of the record being read --------------------------------
  // Reading a closed data set's field gives null. Setting throws
  // EDatabaseError when the data set is closed, not in edit or insert state
  // (calculated fields: outside OnCalcFields and edits), or the field is
  // read-only or looked up; EConvertError / EDatabaseError when the value
  // does not fit (text that is no number, a number out of range).
  bool IsNull() const { return Value().IsNull(); }
  void Clear() { SetValue(TVariant()); }
  TVariant Value() const;
  void SetValue(const TVariant& value);
  std::string AsString() const;
  void SetAsString(const std::string& value);
  int AsInteger() const;
  void SetAsInteger(int value);
  double AsFloat() const;
  void SetAsFloat(double value);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime value);
  bool AsBoolean() const;
  void SetAsBoolean(bool value);
  // The value as text for editing, and setting it from typed text ("" makes
  // the field empty).
  std::string Text() const { return AsString(); }
  void SetText(const std::string& text);
  // The value as a grid shows it (a date in the locale's short form, with
  // its time of day when it has one).
  std::string DisplayText() const { return AsString(); }

 protected:
  TField(TComponent* owner, TFieldType type);
  // The value that setting `value` stores, in the field's own kind (text is
  // read as typed; "" is empty); throws when it does not fit.
  virtual TVariant Converted(const TVariant& value) const;
  // The range of the bound integer column.
  std::int64_t MinValue() const { return minValue_; }
  std::int64_t MaxValue() const { return maxValue_; }

 private:
  friend class TDataSet;

  TFieldType dataType_;
  TDataSet* dataSet_ = nullptr;
  std::string fieldName_;
  std::string displayLabel_;
  int displayWidth_ = 0;
  int size_ = 0;
  bool readOnly_ = false;
  bool visible_ = true;
  TFieldKind fieldKind_ = TFieldKind::fkData;
  std::string keyFields_;
  TDataSet* lookupDataSet_ = nullptr;
  std::string lookupKeyFields_;
  std::string lookupResultField_;
  // Set by the data set: the field's slot in a record's values and, for a
  // data field of a table, the column's place in a row of the file.
  int slot_ = -1;
  int column_ = -1;
  // Bounds of a bound integer column (Byte, Integer, Long Integer).
  std::int64_t minValue_ = INT32_MIN;
  std::int64_t maxValue_ = INT32_MAX;
  // Created by the data set itself (one per column); freed at close.
  bool automatic_ = false;
};

// Access Text (and Memo): UTF-8, at most Size characters.
class TStringField : public TField {
 public:
  explicit TStringField(TComponent* owner);

 protected:
  TVariant Converted(const TVariant& value) const override;
};

// Access Long Integer (also Integer and Byte columns, with their ranges).
class TIntegerField : public TField {
 public:
  explicit TIntegerField(TComponent* owner);

 protected:
  explicit TIntegerField(TComponent* owner, TFieldType type) : TField(owner, type) {}
  TVariant Converted(const TVariant& value) const override;
};

// An auto-numbered Long Integer: given by the file when a row is added;
// always read-only.
class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(TComponent* owner);
};

// Access Yes/No. The file never stores it empty: a record posted with the
// field empty reads back as false.
class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* owner);

 protected:
  TVariant Converted(const TVariant& value) const override;
};

// Access Date/Time, as a TDateTime; compared and stored exactly.
class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* owner);

 protected:
  TVariant Converted(const TVariant& value) const override;
};

// Access Single, Double and Currency: made for tables without declared
// fields.
class TFloatField : public TField {
 public:
  explicit TFloatField(TComponent* owner);

 protected:
  TVariant Converted(const TVariant& value) const override;
};
