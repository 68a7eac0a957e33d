// Running mdbtools, the independent reader the tests compare files with, on
// every system the tests run on.
//
// mdbtools is a Linux program. The Windows build's tests run under Wine,
// which starts a Linux program named by its path on drive Z: (the whole
// Linux file system) and hands it the arguments unchanged, but gives no
// handle that waits for it to end. So there the tool runs inside a Linux
// shell that leaves its output and exit status in files, whose last one
// the test waits for; files are named to the tool by their Linux paths,
// which Wine's own kernel32 tells (wine_get_unix_file_name).
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUuid>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace dovek::testing {

// `file` as mdbtools must be given it.
inline QString MdbtoolsPath(const QString& file) {
#ifdef _WIN32
  using UnixName = char* (*)(const wchar_t*);
  static const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) return file;
  const QString native = QDir::toNativeSeparators(QDir(file).absolutePath());
  char* name = unixName(reinterpret_cast<const wchar_t*>(native.utf16()));
  if (!name) return file;
  const QString unix = QString::fromUtf8(name);
  ::HeapFree(::GetProcessHeap(), 0, name);
  return unix;
#else
  return file;
#endif
}

struct MdbtoolRun {
  bool finished = false;  // within the patience given
  int exitCode = -1;
  QByteArray out, err;
};

// Runs the mdbtools program `tool` ("mdb-json") on `arguments` (files among
// them given through MdbtoolsPath).
inline MdbtoolRun RunMdbtool(const QString& tool, const QStringList& arguments,
                             int patienceMs = 30000) {
  MdbtoolRun run;
#ifdef _WIN32
  const QString stem = QDir::tempPath() + "/dovek-mdbtool-" + QUuid::createUuid().toString(QUuid::Id128);
  auto quoted = [](QString word) { return "'" + word.replace("'", "'\\''") + "'"; };
  QString command = quoted(tool);
  for (const QString& argument : arguments) command += ' ' + quoted(argument);
  const QString out = MdbtoolsPath(stem + ".out"), err = MdbtoolsPath(stem + ".err");
  const QString status = MdbtoolsPath(stem + ".status");
  command += " >" + quoted(out) + " 2>" + quoted(err) + "; echo $? >" + quoted(status + ".part") +
             "; mv " + quoted(status + ".part") + ' ' + quoted(status);
  QProcess::startDetached(QStringLiteral("Z:/bin/sh"), {"-c", command});
  const QDeadlineTimer deadline(patienceMs);
  QFile statusFile(stem + ".status");
  while (!statusFile.exists() && !deadline.hasExpired()) QThread::msleep(20);
  if (statusFile.open(QIODevice::ReadOnly)) {
    run.finished = true;
    run.exitCode = statusFile.readAll().trimmed().toInt();
  }
  for (auto [suffix, bytes] : {std::pair{".out", &run.out}, std::pair{".err", &run.err}}) {
    QFile file(stem + suffix);
    if (file.open(QIODevice::ReadOnly)) *bytes = file.readAll();
    file.remove();
  }
  statusFile.remove();
#else
  QProcess process;
  process.start(tool, arguments);
  run.finished = process.waitForFinished(patienceMs);
  run.exitCode = process.exitCode();
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
#endif
  return run;
}

}  // namespace dovek::testing
