// The entry groups of the three lookup lists (locations, payment methods,
// vehicles): a "new" button, or an edit box with "save" and "cancel".
#include "app/dovek.h"

TForm1::TEntryGroup TForm1::LocationGroup() const {
  return {new_loc, new_locEdit, save_loc, cancel_loc, DayBook->Location, "location_name"};
}

TForm1::TEntryGroup TForm1::PaymentGroup() const {
  return {new_pay, new_payEdit, save_pay, cancel_pay, DayBook->Payment, "pmt_method_name"};
}

TForm1::TEntryGroup TForm1::VehicleGroup() const {
  return {new_veh, new_vehEdit, save_veh, cancel_veh, DayBook->Vehicle, "vehicle_name"};
}

void TForm1::ShowEntering(const TEntryGroup& group) {
  // A read-only base takes no entries: the button stays, and does nothing.
  if (!group.Table->CanModify()) return;
  group.New->SetVisible(false);
  group.Edit->SetVisible(true);
  group.Save->SetVisible(true);
  group.Cancel->SetVisible(true);
}

void TForm1::ShowIdle(const TEntryGroup& group) {
  group.Edit->SetVisible(false);
  group.Save->SetVisible(false);
  group.Cancel->SetVisible(false);
  group.New->SetVisible(true);
}

void TForm1::SaveEntry(const TEntryGroup& group) {
  // The text exactly as typed: not trimmed, possibly empty.
  DayBook->AddListEntry(group.Table, group.NameColumn, group.Edit->Text().toStdString());
  ShowIdle(group);
}

void TForm1::new_locClick(TObject*) { ShowEntering(LocationGroup()); }
void TForm1::save_locClick(TObject*) { SaveEntry(LocationGroup()); }
void TForm1::cancel_locClick(TObject*) { ShowIdle(LocationGroup()); }
void TForm1::new_payClick(TObject*) { ShowEntering(PaymentGroup()); }
void TForm1::save_payClick(TObject*) { SaveEntry(PaymentGroup()); }
void TForm1::cancel_payClick(TObject*) { ShowIdle(PaymentGroup()); }
void TForm1::new_vehClick(TObject*) { ShowEntering(VehicleGroup()); }
void TForm1::save_vehClick(TObject*) { SaveEntry(VehicleGroup()); }
void TForm1::cancel_vehClick(TObject*) { ShowIdle(VehicleGroup()); }
