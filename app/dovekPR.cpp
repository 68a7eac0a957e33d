// The program: the application object, the main window, the message loop.
#include "app/dovek.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  Application->Initialize();
  Application->CreateForm(Form1);
  return Application->Run();
}
