// The About box and the help command. Help opens the compiled HTML help file with whatever the
// desktop offers for that type; when there is no usable file or no viewer the user gets the
// two-line help message through the application's error display.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>
#include <functional>

class QTimer;

namespace velkon {

// A 32 x 32 picture cycling forwards through four frames drawn in code, one every 100 ms,
// from the moment it is created.
class TBmpAnimator : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFrameCount = 4;
  static constexpr int kSize = 32;
  static constexpr int kIntervalMs = 100;

  explicit TBmpAnimator(QWidget* parent = nullptr);
  int Frame() const { return frame_; }
  const QTimer* Timer() const { return timer_; }
  // The next frame, wrapping after the last; the timer calls it.
  void Advance();
  static const std::array<QPixmap, kFrameCount>& Frames();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* timer_;
  int frame_ = 0;
};

// A link that looks like one only while the pointer is over it; a click opens the address in
// the web browser.
class TLinkLabel : public QLabel {
  Q_OBJECT
 public:
  TLinkLabel(const QString& caption, QUrl target, QWidget* parent = nullptr);
  const QUrl& Target() const { return target_; }

 signals:
  void Clicked(const QUrl& target);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetHot(bool hot);
  QUrl target_;
};

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 298;
  static constexpr int kClientHeight = 167;
  static const char* const kProductName;
  static const char* const kVersion;
  static const char* const kSiteCaption;    // "Сайт программы"
  static const char* const kManualCaption;  // "Руководство пользователя"
  static const char* const kSiteAddress;    // the build's VELKON_SITE_URL; empty by default

  // The link goes to the site at siteAddress when that is an http(s) address, else it opens
  // the manual as the help command does.
  explicit TAboutBox(QWidget* parent = nullptr,
                     const QString& siteAddress = QString::fromUtf8(kSiteAddress));
  // Shows the box modally over the parent and ignores how it was closed.
  void About();

  TBmpAnimator* Animator() const { return animator_; }
  TLinkLabel* Link() const { return link_; }
  // What a click on the manual's link does (the help command's viewer unless a test says else).
  void SetManualOpener(std::function<void(QWidget*)> open) { openManual_ = std::move(open); }

 private:
  TBmpAnimator* animator_;
  TLinkLabel* link_;
  std::function<void(QWidget*)> openManual_;
};

// The help command. The compiled help file, found by its bare name in the folders given, goes to
// the desktop's viewer for that type; where there is no such file or no viewer takes it, the HTML
// manual ("manual/index.html" in the same folders) goes to the web browser. Without either file
// the user gets the two-line help message; with a manual that no browser takes, a message that
// says so and where the manual is.
class THelpViewer {
 public:
  static const char* const kHelpFileName;  // "velkon.chm"
  static const char* const kManualPage;    // "manual/index.html"
  // The help system's message, two lines joined by CR LF.
  static QString FailureMessage(const QString& helpFileName);
  // The manual was found, but nothing on the desktop opens a web page.
  static QString NoBrowserMessage(const QString& manual);

  using TOpener = std::function<bool(const QUrl&)>;
  // folders: searched in order, each with a trailing separator; opener: the desktop's "open
  // this file" (QDesktopServices::openUrl unless a test gives another).
  explicit THelpViewer(QStringList folders, TOpener opener = {});

  // The program's folder (a portable copy keeps manual/ beside the program), then its data
  // folder (share/velkon/ of the install, or the same place in the build tree), then velkon/ in
  // the desktop's data folders.
  static QStringList DefaultFolders();

  // The first existing file of that name in the folders; empty when there is none.
  QString FindHelpFile() const;
  QString FindManual() const;
  // True when the file can be read and starts with the compiled-HTML-help signature "ITSF".
  static bool IsCompiledHelpFile(const QString& path);

  // ActHelpExecute: opens the help file at its contents, else the manual; when neither opens,
  // shows the help message through the error display. Returns whether something was opened.
  bool ShowContents(QWidget* parent) const;

 private:
  QString FindFirst(const QString& relativePath) const;

  QStringList folders_;
  TOpener opener_;
};

}  // namespace velkon
