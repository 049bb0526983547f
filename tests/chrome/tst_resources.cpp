// Every picture the windows load by resource path exists, the style sheet carries every rule the
// windows rely on, and the win sound lies beside the programs.
#include <QFile>
#include <QPixmap>
#include <QRegularExpression>
#include <QtEndian>
#include <QtTest>

// The slots share no members: each reads its pictures, style sheet or sound afresh, so they can
// run in any order or alone. A missing resource fails its own row and leaves the other rows to
// run.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void pictureLoads_data();
    void pictureLoads();
    void titleButtonPicturesShareOneSize_data();
    void titleButtonPicturesShareOneSize();
    void spinnerFramesDiffer();
    void styleSheetHasRule_data();
    void styleSheetHasRule();
    void winSoundIsShortPcm();
};

void TestResources::pictureLoads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size"); // empty: any size will do
    // An entry written {} holds a default QSize, which is -1 by -1 and therefore not valid. The
    // test takes that as "no fixed size" and compares sizes only for the other entries.
    const QList<QPair<const char *, QSize>> pictures = {
        {":/icon/icon", {}},
        {":/icon/ico", {}},
        {":icon/ico", {}}, // the window icons name it without the slash
        {":/icon/mainicon", {}},
        {":/ad/ad", QSize(520, 260)},
        {":/ad/mainframe", {}},
        {":/ad/error", {}},
        {":/ad/watermark", {}},
        {":/ad/progressbarbg_db", QSize(16, 396)},
        {":/ad/progressbg", QSize(15, 397)},
        {":/ad/rank1", QSize(25, 25)},
        {":/ad/rank2", QSize(25, 25)},
        {":/ad/rank3", QSize(25, 25)},
        {":/systembutton/min_1", {}},
        {":/systembutton/min_2", {}},
        {":/systembutton/min_hover", {}},
        {":/systembutton/min_pressed", {}},
        {":/systembutton/close_1", {}},
        {":/systembutton/close_2", {}},
        {":/systembutton/close_hover", {}},
        {":/systembutton/close_pressed", {}},
        {":/systembutton/setting_1", {}},
        {":/systembutton/setting_hover", {}},
        {":/systembutton/setting_pressed", {}},
        {":/systembutton/attention", {}},
        {":/systembutton/delete", {}},
        {":/systembutton/arrow_down", {}},
        {":/buttons/addaccount", QSize(80, 25)},
        {":/buttons/downapp", QSize(69, 21)},
        {":/buttons/qq", QSize(21, 21)},
        {":/buttons/weixin", QSize(21, 21)},
        {":/tabwidget/tab_normal", {}},
        {":/tabwidget/tab_selected", {}},
    };
    // The path is also the row's tag, so a failure report names the picture.
    for (const auto &picture : pictures)
        QTest::newRow(picture.first) << QString::fromLatin1(picture.first) << picture.second;
    // The frames are numbered from 1, so this adds :/loginDialog/1 to :/loginDialog/8, again with
    // an invalid size.
    for (int frame = 1; frame <= 8; ++frame) {
        const QString path = QStringLiteral(":/loginDialog/%1").arg(frame);
        QTest::newRow(qPrintable(path)) << path << QSize();
    }
}

void TestResources::pictureLoads()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    // The paths have no file suffix. Qt tells the format from the content or tries the suffixes it
    // knows, so a picture can change its format without a change here.
    const QPixmap picture(path);
    QVERIFY2(!picture.isNull(), qPrintable(path));
    if (size.isValid())
        QCOMPARE(picture.size(), size);
    // Not a blank placeholder: something visible is drawn.
    const QImage image = picture.toImage();
    // Counts the pixels that are at least partly opaque. A picture without an alpha channel counts
    // in full: 25 by 25 gives 625. A wholly transparent one gives 0 and fails although it loads.
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    QVERIFY(drawn > 5);
}

// Each row names a set of pictures that replace one another in the same place, as a base path and
// the suffixes to append. A set with pictures of unequal size would make its button or tab jump
// when the state changes.
void TestResources::titleButtonPicturesShareOneSize_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QStringList>("suffixes");
    QTest::newRow("min") << ":/systembutton/min" << QStringList{"_1", "_2", "_hover", "_pressed"};
    QTest::newRow("close") << ":/systembutton/close"
                           << QStringList{"_1", "_2", "_hover", "_pressed"};
    QTest::newRow("setting") << ":/systembutton/setting" << QStringList{"_1", "_hover", "_pressed"};
    QTest::newRow("tabs") << ":/tabwidget/tab" << QStringList{"_normal", "_selected"};
}

void TestResources::titleButtonPicturesShareOneSize()
{
    QFETCH(QString, base);
    QFETCH(QStringList, suffixes);
    // The first suffix sets the size the others are held against. If a whole set were missing, the
    // sizes would still agree, as null pictures are 0 by 0; pictureLoads lists the same paths and
    // catches that case.
    const QSize first = QPixmap(base + suffixes.first()).size();
    for (const QString &suffix : suffixes)
        QCOMPARE(QPixmap(base + suffix).size(), first);
    // A title bar is 30 px high: its buttons fit inside.
    if (base.contains(QLatin1String("systembutton")))
        QVERIFY(first.height() <= 30);
}

void TestResources::spinnerFramesDiffer()
{
    // A set keeps equal keys once, so two frames with the same pixels bring the count below 8.
    QSet<QByteArray> seen;
    for (int frame = 1; frame <= 8; ++frame) {
        const QImage image(QStringLiteral(":/loginDialog/%1").arg(frame));
        // The byte array copies the pixels, so the key outlives the image of this pass. A frame
        // that fails to load gives an empty key, and two such frames count as one.
        seen.insert(QByteArray(reinterpret_cast<const char *>(image.constBits()),
                               int(image.sizeInBytes())));
    }
    QCOMPARE(seen.size(), 8);
}

// Each row pairs a selector, spelled as in the style sheet, with declarations its block must hold.
// They are given without the closing semicolon, which the test adds. The block may hold more than
// the row lists, and the order inside it does not matter.
void TestResources::styleSheetHasRule_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QStringList>("declarations");
    // The quotes belong to the declaration: the text is searched as it stands, so spacing, quotes
    // and the font name must agree with the sheet exactly.
    const QString font = QStringLiteral("font: 75 10pt \"微软雅黑\"");
    QTest::newRow("loginBlueButton")
        << "QPushButton#loginBlueButton"
        << QStringList{"border-radius: 5px", "background: #e8561d", "color: white", font};
    // A hover rule is a block of its own under its own selector, so its row lists just what
    // changes against the plain button.
    QTest::newRow("loginBlueButton hover")
        << "QPushButton#loginBlueButton:hover" << QStringList{"background: #fb5722"};
    QTest::newRow("greenButton") << "QPushButton#greenButton"
                                 << QStringList{"border-radius: 5px", "background: #e8561d",
                                                "color: white", font};
    QTest::newRow("greenButton hover")
        << "QPushButton#greenButton:hover" << QStringList{"background: #fb5722"};
    QTest::newRow("regButton") << "QPushButton#regButton"
                               << QStringList{"border-radius: 5px", "background: #fafafb",
                                              "color: #ff6331", font};
    QTest::newRow("regButton hover")
        << "QPushButton#regButton:hover" << QStringList{"background: #f5f5f5"};
    QTest::newRow("userInfoButton")
        << "QPushButton#userInfoButton"
        << QStringList{"border-radius: 3px", "background: #fecd28", "color: #e64b1a", font};
    QTest::newRow("userInfoButton hover")
        << "QPushButton#userInfoButton:hover" << QStringList{"background: #fbd44f"};
    QTest::newRow("loginGreenButton")
        << "QPushButton#loginGreenButton"
        << QStringList{"border-radius: 2px", "background: rgb(110, 190, 10)", "color: white"};
    QTest::newRow("loginGreenButton hover")
        << "QPushButton#loginGreenButton:hover" << QStringList{"background: rgb(140, 220, 35)"};
    // The url in a border-image is checked here only as text. That the picture behind it loads is
    // the work of pictureLoads, which lists the same path.
    QTest::newRow("addAccountButton")
        << "QPushButton#addAccountButton"
        << QStringList{"color: green", "border-image: url(:/buttons/addaccount)"};
    QTest::newRow("addAccountButton hover")
        << "QPushButton#addAccountButton:hover" << QStringList{"color: rgb(110, 190, 10)"};
    QTest::newRow("downappButton")
        << "QPushButton#downappButton"
        << QStringList{"color: green", "border-image: url(:/buttons/downapp)"};
    QTest::newRow("qqButton") << "QPushButton#qqButton"
                              << QStringList{"color: green", "border-image: url(:/buttons/qq)"};
    QTest::newRow("weixinButton") << "QPushButton#weixinButton"
                                  << QStringList{"color: green",
                                                 "border-image: url(:/buttons/weixin)"};
    QTest::newRow("menu") << "QMenu"
                          << QStringList{"background-color: white", "border: 1px solid lightgray"};
    QTest::newRow("menu item") << "QMenu::item"
                               << QStringList{"padding: 0px 100px 0px 20px", "height: 25px"};
    // A selected menu item has two rules. The enabled one highlights the item, and the disabled
    // one in the next row keeps it transparent, so an entry that cannot be chosen shows no
    // highlight.
    QTest::newRow("menu item selected")
        << "QMenu::item:selected:enabled" << QStringList{"background: lightgray", "color: white"};
    QTest::newRow("menu item disabled")
        << "QMenu::item:selected:!enabled" << QStringList{"background: transparent"};
    QTest::newRow("menu separator") << "QMenu::separator"
                                    << QStringList{"height: 1px", "background: lightgray",
                                                   "margin-top: 2px", "margin-bottom: 2px"};
    QTest::newRow("tool tip") << "QToolTip"
                              << QStringList{"border: 1px solid gray", "background: white",
                                             "color: black"};
    QTest::newRow("combo box") << "QComboBox"
                               << QStringList{"border: 1px solid rgb(180, 180, 180)"};
    // A descendant selector is matched as one string, including its single space.
    QTest::newRow("combo items") << "QComboBox QAbstractItemView::item"
                                 << QStringList{"height: 30px", "min-width: 500px"};
    QTest::newRow("combo arrow") << "QComboBox::down-arrow"
                                 << QStringList{"image: url(:/systembutton/arrow_down)"};
    QTest::newRow("combo drop-down")
        << "QComboBox::drop-down" << QStringList{"width: 20px", "border: none"};
    QTest::newRow("list view item") << "QListView::item" << QStringList{"background: transparent"};
    QTest::newRow("list view hover")
        << "QListView::item:hover" << QStringList{"background: rgb(250, 250, 250)"};
    QTest::newRow("list widget") << "QListWidget" << QStringList{"border: none"};
    QTest::newRow("line edit") << "QLineEdit"
                               << QStringList{"border: 1px solid rgb(180, 180, 180)"};
    QTest::newRow("group box title") << "QGroupBox::title" << QStringList{"color: green"};
    QTest::newRow("tab pane") << "QTabWidget::pane" << QStringList{"border: none"};
    QTest::newRow("tab bar") << "QTabWidget::tab-bar"
                             << QStringList{"alignment: left", "padding: 5px"};
    QTest::newRow("tab") << "QTabBar::tab"
                         << QStringList{"min-width: 140px", "min-height: 36px", font,
                                        "background: #ededed", "color: #324c5f"};
    QTest::newRow("tab hover") << "QTabBar::tab:hover" << QStringList{"color: #e64b1a"};
    QTest::newRow("tab selected") << "QTabBar::tab:selected"
                                  << QStringList{"border-color: #fffaf7", "background: #fffaf7",
                                                 "color: #e64b1a"};
    QTest::newRow("table view") << "QTableView" << QStringList{"background: white"};
    QTest::newRow("table selection")
        << "QTableView::item:selected"
        << QStringList{"color: black", "background: rgb(204, 232, 255)"};
    // The search is case-sensitive, so the colour must be in capitals in the sheet too.
    QTest::newRow("progress bar") << "QProgressBar"
                                  << QStringList{"border: 1px solid grey", "background: #FFFFFF"};
    QTest::newRow("splitter handle") << "QSplitter::handle" << QStringList{"background: lightgray"};
}

void TestResources::styleSheetHasRule()
{
    QFETCH(QString, selector);
    QFETCH(QStringList, declarations);
    QFile file(QStringLiteral(":/qss/my"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The sheet must be decoded as UTF-8, or the font name with its Chinese characters would never
    // match.
    const QString styleSheet = QString::fromUtf8(file.readAll());

    // The block that belongs to exactly this selector.
    const QRegularExpression rule(QStringLiteral("(^|\\}|\\*/)\\s*") +
                                  QRegularExpression::escape(selector) +
                                  QStringLiteral("\\s*\\{([^}]*)\\}"));
    // The pattern wants the selector right after the start of the sheet, a closing brace or the
    // end of a comment, and an opening brace right after it. So "QPushButton#regButton" does not
    // match the block of "QPushButton#regButton:hover", nor "QListView::item" the tail of a longer
    // selector. A selector that shares its block through a comma list is not found. Escaping keeps
    // characters such as the dot or bracket from acting as pattern signs.
    const QRegularExpressionMatch match = rule.match(styleSheet);
    QVERIFY2(match.hasMatch(), qPrintable(selector));
    // Group 1 is what stands before the selector; group 2 is the text between the braces.
    const QString body = match.captured(2);
    // The added semicolon stops a value from matching the beginning of a longer one: "height:
    // 1px;" is not found in "height: 1px solid". The last declaration of a block therefore needs
    // its semicolon as well.
    for (const QString &declaration : declarations)
        QVERIFY2(body.contains(declaration + QLatin1Char(';')),
                 qPrintable(selector + QStringLiteral(": ") + declaration));
}

void TestResources::winSoundIsShortPcm()
{
    // The folder comes from the environment, so the test must be started with this variable set.
    // Without it the test fails rather than being skipped.
    const QString binDir = qEnvironmentVariable("MIRA_BIN_DIR");
    QVERIFY2(!binDir.isEmpty(), "MIRA_BIN_DIR names the program folder");
    QFile file(binDir + QStringLiteral("/win.wav"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    // 44 bytes is the plain WAV header: 12 for RIFF and WAVE, 24 for the fmt chunk and 8 for the
    // head of the data chunk. The check also makes the fixed offsets below readable.
    QVERIFY(wav.size() > 44);
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    // WAV numbers are little-endian whatever the host is. These readers do no bounds check of
    // their own, so they may be used only after the size check above.
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    QCOMPARE(u16(20), quint16(1));  // PCM
    QCOMPARE(u16(34), quint16(16)); // bits per sample
    // The data chunk at 36 means that the fmt chunk has its short 16-byte form and no other chunk
    // lies between. The offsets 40 and 44 below depend on this.
    QCOMPARE(wav.mid(36, 4), QByteArray("data"));
    // Length is the number of data bytes over the bytes per second: 44100 bytes at 88200 per
    // second play for 0.5 s. The cast makes the division a floating-point one; integers would give
    // 0.
    const double seconds = double(u32(40)) / u32(28);
    QVERIFY2(seconds > 0.3 && seconds < 1.5, qPrintable(QString::number(seconds)));
    // The samples must fill the rest of the file exactly, so a file cut short or one with a chunk
    // after the data fails.
    QCOMPARE(int(u32(40)), wav.size() - 44);

    // Audible: the loudest sample reaches a good part of full scale, and it ends in silence.
    int peak = 0;
    // Each sample takes two bytes, and "at + 1" keeps the last read inside the file. The value is
    // widened to int before qAbs, because 32768 does not fit into 16 bits.
    for (int at = 44; at + 1 < wav.size(); at += 2)
        peak = qMax(peak, qAbs(int(qFromLittleEndian<qint16>(wav.constData() + at))));
    QVERIFY(peak > 10000);
    // A last sample far from zero would be heard as a click when playback stops.
    QVERIFY(qAbs(int(qFromLittleEndian<qint16>(wav.constData() + wav.size() - 2))) < 200);
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
