/*
 * Builds the About box with its animated picture and link, and opens the program's help. A click
 * on the link leaves TLinkLabel as the Clicked signal: a label with an address opens it through
 * the desktop itself, while one without leaves the box to call openManual_, by default a help
 * viewer over the default folders. The viewer tries the compiled help file, then the HTML manual,
 * and shows an error only when neither opened. The box's widgets have Qt parents, which delete
 * them.
 */
#include "gui/about/About.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include "core/common/Paths.h"
#include "gui/common/Dialogs.h"

namespace velkon {

const char* const TAboutBox::kProductName = "Velkon";
const char* const TAboutBox::kVersion = "v.1.01";
const char* const TAboutBox::kSiteCaption = "Сайт программы";
const char* const TAboutBox::kManualCaption = "Руководство пользователя";
// The maker's web site, given when the program is built (VELKON_SITE_URL); none by default.
const char* const TAboutBox::kSiteAddress = VELKON_SITE_URL;
const char* const THelpViewer::kHelpFileName = "velkon.chm";
const char* const THelpViewer::kManualPage = "manual/index.html";

// ---------------------------------------------------------------------------------------------

TBmpAnimator::TBmpAnimator(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  setObjectName("JvBmpAnimator1");
  setFixedSize(kSize, kSize);
  timer_->setInterval(kIntervalMs);
  connect(timer_, &QTimer::timeout, this, &TBmpAnimator::Advance);
  timer_->start();
}

void TBmpAnimator::Advance() {
  // Frame 3 wraps to (3 + 1) % 4 = 0; update() only asks for a repaint, and paintEvent then reads
  // the new frame_.
  frame_ = (frame_ + 1) % kFrameCount;
  update();
}

// Four lamps in a ring with one lit, the lit one moving clockwise from frame to frame: channels
// being switched in turn.
const std::array<QPixmap, TBmpAnimator::kFrameCount>& TBmpAnimator::Frames() {
  // Drawn on the first call and then shared by every animator. It can't be a namespace-scope
  // constant, because a QPixmap needs the GUI application object to exist first.
  static const std::array<QPixmap, kFrameCount> frames = [] {
    std::array<QPixmap, kFrameCount> made;
    // The order makes the motion: top left, top right, bottom right, bottom left, with y growing
    // downwards. Frame f lights centres[f], so there must be as many centres as frames.
    const QPoint centres[kFrameCount] = {{9, 9}, {23, 9}, {23, 23}, {9, 23}};
    for (int f = 0; f < kFrameCount; ++f) {
      QPixmap pixmap(kSize, kSize);
      pixmap.fill(Qt::transparent);
      QPainter p(&pixmap);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPoint(16, 16), 14, 14);
      for (int lamp = 0; lamp < kFrameCount; ++lamp) {
        const bool lit = lamp == f;
        p.setBrush(lit ? QColor(0xE0, 0x20, 0x20) : QColor(0xA0, 0xA0, 0xA0));
        p.drawEllipse(centres[lamp], 5, 5);
      }
      made[f] = pixmap;
    }
    return made;
  }();
  return frames;
}

void TBmpAnimator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, Frames()[frame_]);
}

// ---------------------------------------------------------------------------------------------

TLinkLabel::TLinkLabel(const QString& caption, QUrl target, QWidget* parent)
    : QLabel(caption, parent), target_(std::move(target)) {
  setToolTip(target_.toString());
  setCursor(Qt::PointingHandCursor);
  // A link with no address leaves the click to whoever listens for it.
  if (!target_.isEmpty())
    connect(this, &TLinkLabel::Clicked, this,
            [](const QUrl& url) { QDesktopServices::openUrl(url); });
  SetHot(false);
}

void TLinkLabel::SetHot(bool hot) {
  QFont f = font();
  f.setUnderline(hot);
  setFont(f);
  QPalette pal = palette();
  // The resting colour comes from the Text role, which is never changed here. WindowText is
  // already blue when the pointer leaves, so reading that role back would leave the link blue.
  pal.setColor(QPalette::WindowText, hot ? QColor(Qt::blue) : palette().color(QPalette::Text));
  setPalette(pal);
}

void TLinkLabel::enterEvent(QEnterEvent* event) {
  SetHot(true);
  QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event) {
  SetHot(false);
  QLabel::leaveEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the widget that took the press even when the pointer has moved off it,
  // so dragging away before letting go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit Clicked(target_);
  }
  QLabel::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------------------------

TAboutBox::TAboutBox(QWidget* parent, const QString& siteAddress)
    : QDialog(parent, DialogWindowFlags()),
      openManual_([](QWidget* over) { THelpViewer(THelpViewer::DefaultFolders()).ShowContents(over); }) {
  setObjectName("AboutBox");
  setWindowTitle(QStringLiteral("О программе"));
  setFixedSize(kClientWidth, kClientHeight);
  KeepDialogPlace(this);

  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setGeometry(8, 8, 281, 113);
  // Raised inside a lowered frame.
  panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
  panel->setLineWidth(1);
  panel->setMidLineWidth(1);

  animator_ = new TBmpAnimator(panel);
  animator_->move((panel->width() - TBmpAnimator::kSize) / 2, 8);

  auto* product = new QLabel(QString::fromUtf8(kProductName), panel);
  product->setObjectName("ProductName");
  QFont big = product->font();
  big.setBold(true);
  big.setPixelSize(20);
  product->setFont(big);
  QPalette blue = product->palette();
  blue.setColor(QPalette::WindowText, Qt::blue);
  product->setPalette(blue);
  product->setAlignment(Qt::AlignCenter);
  product->setGeometry(0, 42, panel->width(), 26);

  auto* version = new QLabel(QString::fromUtf8(kVersion), panel);
  version->setObjectName("Version");
  version->setAlignment(Qt::AlignCenter);
  version->setGeometry(0, 68, panel->width(), 16);

  // The site when the build names one (a web address, nothing else); else the manual, which is
  // with every copy of the program.
  const QUrl site(siteAddress, QUrl::StrictMode);
  // An empty address makes an invalid QUrl and so chooses the manual. The host test turns down
  // text such as "https:page", which parses but names no server.
  const bool web = site.isValid() && !site.host().isEmpty() &&
                   (site.scheme() == QLatin1String("https") || site.scheme() == QLatin1String("http"));
  link_ = web ? new TLinkLabel(QString::fromUtf8(kSiteCaption), site, panel)
              : new TLinkLabel(QString::fromUtf8(kManualCaption), QUrl(), panel);
  if (!web) {
    link_->setToolTip(QString());
    // openManual_ is looked up at the click, so SetManualOpener works after construction too; an
    // empty function makes the click do nothing. The box passes itself so that messages appear
    // over it.
    connect(link_, &TLinkLabel::Clicked, this, [this] {
      if (openManual_) openManual_(this);
    });
  }
  link_->setObjectName("LinkLabel");
  link_->setAlignment(Qt::AlignCenter);
  // The size must follow the caption before the move, since the centring reads link_->width().
  link_->adjustSize();
  link_->move((panel->width() - link_->width()) / 2, 90);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  ok->setGeometry((kClientWidth - 75) / 2, 132, 75, 25);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::About() { exec(); }

// ---------------------------------------------------------------------------------------------

QString THelpViewer::FailureMessage(const QString& helpFileName) {
  return QStringLiteral("Справочная система: \"") + helpFileName +
         QStringLiteral("\"\r\nНеверный формат, файл поврежден, отсутствует или не читается.");
}

QString THelpViewer::NoBrowserMessage(const QString& manual) {
  return QStringLiteral("Руководство не удалось открыть: не найдена программа для просмотра "
                        "веб-страниц.\r\nОткройте его в браузере: \"") +
         QDir::toNativeSeparators(manual) + QStringLiteral("\".");
}

THelpViewer::THelpViewer(QStringList folders, TOpener opener)
    : folders_(std::move(folders)), opener_(std::move(opener)) {
  // Filled in here so that ShowContents can call opener_ without a test; calling an empty
  // std::function throws.
  if (!opener_) opener_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

// FindFirst joins folder and name by plain concatenation, so each entry has to end in a separator;
// standardLocations gives its folders without one, hence the slashes on both sides of the name
// added below.
QStringList THelpViewer::DefaultFolders() {
  const std::string programDir = ProgramDir();
  QStringList folders{QString::fromStdString(programDir),
                      QString::fromStdString(DataDirOf(programDir))};
  // The desktop's data folders, under the program's own lower-case name as it is installed.
  for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
    folders << dir + QStringLiteral("/velkon/");
  return folders;
}

// The order of folders_ decides between several copies. A directory of the same name is passed
// over by isFile, and a null string means nothing was found.
QString THelpViewer::FindFirst(const QString& relativePath) const {
  for (const QString& folder : folders_) {
    const QFileInfo file(folder + relativePath);
    if (file.isFile()) return file.absoluteFilePath();
  }
  return {};
}

QString THelpViewer::FindHelpFile() const { return FindFirst(QString::fromUtf8(kHelpFileName)); }
QString THelpViewer::FindManual() const { return FindFirst(QString::fromUtf8(kManualPage)); }

bool THelpViewer::IsCompiledHelpFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return file.read(4) == QByteArrayLiteral("ITSF");
}

bool THelpViewer::ShowContents(QWidget* parent) const {
  const QString helpFile = FindHelpFile();
  // The order of the tests matters: the signature is checked before opener_ runs, so a file
  // without it never reaches the desktop's viewer. A refusal by the opener falls through to the
  // manual.
  if (!helpFile.isEmpty() && IsCompiledHelpFile(helpFile) &&
      opener_(QUrl::fromLocalFile(helpFile))) {
    return true;
  }
  // Most desktops have no viewer for compiled help at all; the manual is the same text for a
  // web browser.
  const QString manual = FindManual();
  if (manual.isEmpty()) {
    ShowError(parent, FailureMessage(QString::fromUtf8(kHelpFileName)));
    return false;
  }
  if (opener_(QUrl::fromLocalFile(manual))) return true;
  // The manual is there; what is missing is something to show it with.
  ShowError(parent, NoBrowserMessage(manual));
  return false;
}

}  // namespace velkon
