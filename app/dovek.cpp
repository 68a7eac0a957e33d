// The main window's life cycle and its handlers for the month header and the
// today legend.
#include "app/dovek.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* owner) : TForm(owner) {
  CreateDesign();
  CreateSummaryEntries();
  DoCreate();
}

TForm1::~TForm1() {
  // The handlers the components hold point into this window.
  DestroyComponents();
}

void TForm1::FormCreate(TObject*) {}

void TForm1::UpdateMonthHeader() {
  const int month = DBCal->GetDatePart(dpMonth);
  const int year = DBCal->GetDatePart(dpYear);
  MonthandYear->SetCaption(QString::fromStdString(ShortMonthName(month)) + QStringLiteral("  ") +
                           QString::number(year));
}

void TForm1::FormShow(TObject*) {
  UpdateMonthHeader();
  ThisDate->SetCaption(QStringLiteral("Today ") + QString::fromStdString(DateToStr(DBCal->Today())));
  DBCalChange(this);
}

void TForm1::PrevMonthClick(TObject*) {
  DBCal->GoPrevMonth();
  UpdateMonthHeader();
}

void TForm1::NextMonthClick(TObject*) {
  DBCal->GoNextMonth();
  UpdateMonthHeader();
}
