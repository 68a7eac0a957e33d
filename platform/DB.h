// The data-access components the controls bind to: data sets, data sources
// and the field data link of a data-aware control.
//
// For now only the binding itself exists: a data source names its data set,
// and a field data link names its data source and field. Records, fields and
// their events belong to the data layer built on these classes.
#pragma once

#include <string>

#include "platform/Classes.h"

// A set of records. Only concrete data sets (tables) are created.
class TDataSet : public TComponent {
 protected:
  explicit TDataSet(TComponent* owner) : TComponent(owner) {}
};

// Connects data-aware controls to one data set.
class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner) : TComponent(owner) {}

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet) { dataSet_ = dataSet; }

 private:
  TDataSet* dataSet_ = nullptr;
};

// What a data-aware control knows of the field it shows: its data source and
// the field's name. OnDataChange, when set, is called after the data set's
// current record moved or changed.
class TFieldDataLink : public TObject {
 public:
  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* dataSource) { dataSource_ = dataSource; }
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& name) { fieldName_ = name; }

  const TNotifyEvent& OnDataChange() const { return onDataChange_; }
  void SetOnDataChange(TNotifyEvent handler) { onDataChange_ = std::move(handler); }

 private:
  TDataSource* dataSource_ = nullptr;
  std::string fieldName_;
  TNotifyEvent onDataChange_;
};
