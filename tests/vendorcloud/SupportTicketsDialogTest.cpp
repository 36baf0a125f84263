/*
 * Drives the support ticket dialog through its widgets and checks both what it shows and the exact
 * requests it sends to a fake HTTP server. Before each test function, init() builds a fresh
 * server, store and host window and writes default JSON answers. The server's handler reads those
 * answers from members on each request, so a test can change one before or after the dialog opens.
 * Each test then opens the dialog with openDialog(), acts on widgets found by object name, and
 * counts or inspects the recorded requests through requestsFor(). Loading and sending are
 * asynchronous, so results are awaited with the QTRY macros, while plain checks right after a
 * click cover what must happen at once.
 */
#include "screens/support/SupportTicketsDialog.h"
#include "clients/SupportTicketService.h"
#include "core/database/AppDatabase.h"
#include "providers/SupportTicketListModel.h"
#include "providers/TaveloProvider.h"
#include "screens/rooms/PhotoView.h"
#include "screens/support/ImagePreviewDialog.h"
#include "widgets/MessageBar.h"
#include "widgets/RemoteImageView.h"

#include "fakes/FakeHttpServer.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QComboBox>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

namespace {

// Parent window for the dialogs, shown at a fixed size because previewFitsZoomsAndFails() derives
// the expected preview width from these 1280 pixels.
struct Host {
    Host()
    {
        window.resize(1280, 800);
        window.show();
    }
    QWidget window;
};

// Encodes a small real image in memory. It has to be decodable, since tests wait for the image
// views to reach their Ready state with it.
QByteArray pngBytes()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Tells which ticket operation a request asks for. A GET carries it in the query string, while
// other methods are taken to be multipart forms with a field named action.
QString actionOf(const FakeHttpServer::Request& request)
{
    if (request.method == "GET")
        return QUrlQuery(request.query).queryItemValue(QStringLiteral("action"));
    // Takes the field's value from between the blank line that ends the part's headers and the
    // next line break. For name="action"\r\n\r\ncreate\r\n, start lands 4 bytes past the beginning
    // of the blank line, on the "c", and the result is "create".
    const qsizetype at = request.body.indexOf("name=\"action\"");
    const qsizetype start = request.body.indexOf("\r\n\r\n", at) + 4;
    return QString::fromUtf8(request.body.mid(start, request.body.indexOf("\r\n", start) - start));
}

} // namespace

// The help-desk dialog against a local fake of the vendor's ticket endpoint.
class SupportTicketsDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void firstLoadUsesVendorAddressWhenUserHasNone();
    void emptyListOffersNewTicket();
    void newTicketIsCheckedThenSentWithImages();
    void screenshotChosenInTheFileChooserIsAttached();
    void conversationShowsBothSidesAndImages();
    void failedDetailsKeepListCopy();
    void replySendsThenReloads();
    void previewFitsZoomsAndFails();

private:
    SupportTicketsDialog* openDialog();
    QList<FakeHttpServer::Request> requestsFor(const QString& action) const;

    std::unique_ptr<TestAppData> m_data;
    std::unique_ptr<FakeHttpServer> m_vendor;
    // Built once with the test object and shared by all test functions, unlike the pointers around
    // it, which init() replaces each time.
    SupportTicketService m_tickets{testDatabase(), OfflineServices::cloudBase()};
    std::unique_ptr<TaveloProvider> m_store;
    std::unique_ptr<Host> m_host;
    // What the dialogs opened next take as their screenshot chooser (empty: the file dialog).
    SupportTicketsDialog::ImagePicker m_chooseImages;
    // Bodies the fake server returns for list, details and create. The handler looks them up when
    // a request arrives, so a new value takes effect from the next request on.
    QByteArray m_listAnswer;
    QByteArray m_detailsAnswer;
    int m_detailsStatus = 200;
    QByteArray m_createAnswer;
    // Lasts as long as the test object, so files written here survive from one test function to
    // the next unless a test removes them.
    QTemporaryDir m_files;
};

// Runs before every test function. The server must be listening before its base address is put
// into the details answer and into the cloud_api_url setting.
void SupportTicketsDialogTest::init()
{
    m_data = std::make_unique<TestAppData>();
    m_vendor = std::make_unique<FakeHttpServer>();
    QVERIFY(m_vendor->listen());
    // Restored here because failedDetailsKeepListCopy() sets it to 500 and the member outlives
    // that test.
    m_detailsStatus = 200;
    m_createAnswer = R"({"success":true,"ticket_number":"TK-9","ticket_id":9})";
    // Each ticket leaves out different fields so that fallbacks show: the first has no category or
    // priority, the second no status, date or message count.
    m_listAnswer = R"({"success":true,"tickets":[)"
                   R"({"id":1,"ticket_number":"TK-1","subject":"Impresora","status":"respondido","messages_count":1,)"
                   R"("created_at":"2026-03-14 10:00:00"},)"
                   R"({"id":2,"ticket_number":"TK-2","subject":"Tarifas","category":"operativo","priority":"alta"}]})";
    // The status here is "resuelto" while the list says "respondido", which lets tests tell which
    // copy of ticket 1 the dialog holds. One message attaches a local path and the other a web
    // address, so both kinds of image view are exercised.
    m_detailsAnswer = QByteArray(R"({"success":true,"ticket":{"id":1,"ticket_number":"TK-1","subject":"Impresora",)"
                                 R"("status":"resuelto"},"messages":[)"
                                 R"({"sender_type":"client","sender_name":"Ana","message":"No imprime",)"
                                 R"("created_at":"2026-03-14 10:00:00","attachments":[")")
                      + m_files.filePath(QStringLiteral("local.png")).toUtf8()
                      + R"("]},{"sender_type":"admin","sender_name":"Luis","message":"Revisado",)"
                        R"("attachments":[")"
                      + m_vendor->baseUrl().toString().toUtf8() + R"(/img/a.png"]}]})";
    // Reads the answer members through this at call time, not when the handler is installed.
    // Actions without their own branch, such as reply, get a bare success.
    m_vendor->setHandler(QStringLiteral("/tickets.php"), [this](const FakeHttpServer::Request& request) {
        const QString action = actionOf(request);
        FakeHttpServer::Reply reply;
        if (action == QLatin1String("list"))
            reply.body = m_listAnswer;
        else if (action == QLatin1String("details")) {
            reply.status = m_detailsStatus;
            reply.body = m_detailsAnswer;
        } else if (action == QLatin1String("create"))
            reply.body = m_createAnswer;
        else
            reply.body = R"({"success":true})";
        return reply;
    });
    FakeHttpServer::Reply image;
    image.body = pngBytes();
    image.contentType = "image/png";
    m_vendor->setReply(QStringLiteral("/img/a.png"), image);
    // Rewritten for each test function, and it sits at the path already named in the details
    // answer above.
    QFile local(m_files.filePath(QStringLiteral("local.png")));
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.write(pngBytes());
    local.close();
    syncAwait(testDatabase().saveSetting(QStringLiteral("cloud_api_url"), m_vendor->baseUrl().toString()));

    m_store = std::make_unique<TaveloProvider>(testDatabase(), OfflineServices::noPeers());
    // The missing name and e-mail are deliberate: tests expect the vendor's address in the e-mail
    // field, "Administrador" in a new ticket and "Cliente Tavelo" in a reply.
    UserModel user;
    user.id = QStringLiteral("u1");
    m_store->session().loginAs(user); // no name, no e-mail
    m_host = std::make_unique<Host>();
}

// Tears down users before what they use. The host window goes first and takes its child dialogs
// with it, since they were given a reference to the store; the database's test data goes last.
void SupportTicketsDialogTest::cleanup()
{
    m_chooseImages = {};
    m_host.reset();
    m_store.reset();
    m_vendor.reset();
    m_data.reset();
}

// Opens the dialog over the host window, which owns it as its parent. m_chooseImages must be set
// before this call to have an effect. Returns null if the window is not exposed in time, so
// callers verify the pointer first.
SupportTicketsDialog* SupportTicketsDialogTest::openDialog()
{
    SupportTicketsDialog* dialog = SupportTicketsDialog::open(&m_host->window, *m_store, m_tickets, m_chooseImages);
    if (!QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    return dialog;
}

// Filters the requests recorded for the ticket endpoint by action and keeps their order, so
// first() and last() can be read as the earliest and latest of that kind.
QList<FakeHttpServer::Request> SupportTicketsDialogTest::requestsFor(const QString& action) const
{
    QList<FakeHttpServer::Request> found;
    for (const auto& request : m_vendor->requestsTo(QStringLiteral("/tickets.php"))) {
        if (actionOf(request) == action)
            found.append(request);
    }
    return found;
}

void SupportTicketsDialogTest::firstLoadUsesVendorAddressWhenUserHasNone()
{
    SupportTicketsDialog* dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->parentWidget(), &m_host->window);
    QTRY_COMPARE(dialog->tickets().size(), 2);
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("emailField"))->text(),
             SupportTicketsDialog::vendorInfoEmail());
    const FakeHttpServer::Request list = requestsFor(QStringLiteral("list")).first();
    QCOMPARE(list.query, QStringLiteral("action=list&email=") + SupportTicketsDialog::vendorInfoEmail());
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("listHeader"))->text(), QStringLiteral("2 tickets registrados"));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("countBadge"))->text(), QStringLiteral("2"));
    auto* view = dialog->findChild<QListView*>(QStringLiteral("ticketList"));
    QVERIFY(view->isVisible());
    // Stays alive to the end of the function, so the model's signals are also checked while the
    // refresh below replaces its contents. An inconsistency fails the test.
    QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QModelIndex first = view->model()->index(0, 0);
    // The first ticket has no category in the JSON, so this text shows the default one, along with
    // the singular form for a count of 1.
    QCOMPARE(first.data(SupportTicketListModel::DetailRole).toString(), QStringLiteral("Categoría: Falla Técnica • 1 mensaje"));
    QVERIFY(first.data(SupportTicketListModel::RespondedRole).toBool());
    QCOMPARE(first.data(SupportTicketListModel::StatusLabelRole).toString(), QStringLiteral("RESPONDIDO"));
    // The second ticket has no created_at, which must give an empty date and not a placeholder.
    QCOMPARE(view->model()->index(1, 0).data(SupportTicketListModel::DateRole).toString(), QString());

    // A changed address and the refresh button fetch that address's tickets.
    dialog->findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(QStringLiteral("  otra@inn.test "));
    dialog->findChild<QToolButton*>(QStringLiteral("refreshListButton"))->click();
    QTRY_COMPARE(requestsFor(QStringLiteral("list")).size(), 2);
    QCOMPARE(requestsFor(QStringLiteral("list")).last().query, QStringLiteral("action=list&email=otra@inn.test"));
    dialog->reject();
}

void SupportTicketsDialogTest::emptyListOffersNewTicket()
{
    m_listAnswer = R"({"success":true,"tickets":[]})";
    SupportTicketsDialog* dialog = openDialog();
    QVERIFY(dialog);
    QTRY_COMPARE(requestsFor(QStringLiteral("list")).size(), 1);
    auto* create = dialog->findChild<QPushButton*>(QStringLiteral("emptyCreateButton"));
    // The request is recorded before its answer has been handled, so the button's appearance needs
    // a wait of its own.
    QTRY_VERIFY(create->isVisible());
    QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("countBadge"))->isVisible());
    create->click();
    // Tab 1 holds the new ticket form, and tab 0 the list.
    QCOMPARE(dialog->findChild<QTabWidget*>(QStringLiteral("supportTabs"))->currentIndex(), 1);
    dialog->reject();
}

void SupportTicketsDialogTest::newTicketIsCheckedThenSentWithImages()
{
    const QString second = m_files.filePath(QStringLiteral("second.png"));
    QVERIFY(QFile::copy(m_files.filePath(QStringLiteral("local.png")), second));
    const QString local = m_files.filePath(QStringLiteral("local.png"));
    // Stands in for the file chooser. An unexpected title yields no files, which makes the path
    // check further down fail. The four addresses cover the filter: a local file, a web address,
    // the same local file again and a second one, from which only local and second should remain.
    m_chooseImages = [=](QWidget*, QString title) -> QCoro::Task<QList<QUrl>> {
        if (title != QStringLiteral("Seleccionar Capturas de Pantalla"))
            co_return QList<QUrl>();
        co_return QList<QUrl>{QUrl::fromLocalFile(local), QUrl(QStringLiteral("https://x.test/a.png")),
                              QUrl::fromLocalFile(local), QUrl::fromLocalFile(second)};
    };
    SupportTicketsDialog* dialog = openDialog();
    QVERIFY(dialog);
    QTRY_COMPARE(requestsFor(QStringLiteral("list")).size(), 1);
    auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("supportTabs"));
    tabs->setCurrentIndex(1);
    dialog->findChild<QLineEdit*>(QStringLiteral("subjectField"))->setText(QStringLiteral("  No imprime  "));
    // Eleven characters with the spaces but nine without, so the refusal shows that the minimum of
    // 10 is applied to the trimmed text. The "0123456789" used later has exactly 10 and passes.
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("descriptionField"))->setPlainText(QStringLiteral(" 123456789 "));
    auto* submit = dialog->findChild<QPushButton*>(QStringLiteral("submitTicketButton"));
    submit->click();
    // Refused before sending: the first request the server gets is the valid ticket below.
    QVERIFY(requestsFor(QStringLiteral("create")).isEmpty());
    // Every field has its own error label and hidden ones are skipped, so comparing the whole list
    // also proves that the subject raised no error.
    const QList<QLabel*> errors = dialog->findChildren<QLabel*>(QStringLiteral("fieldError"));
    QStringList shown;
    for (QLabel* label : errors) {
        if (label->isVisible())
            shown << label->text();
    }
    QCOMPARE(shown, QStringList{QStringLiteral("Describe detalladamente el motivo del ticket (mínimo 10 caracteres)")});

    dialog->findChild<QPushButton*>(QStringLiteral("attachImagesButton"))->click();
    QTRY_COMPARE(dialog->newTicketImagePaths(), (QStringList{local, second}));
    QVERIFY(QFile::remove(second)); // deleted after it was chosen: left out of the upload
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("descriptionField"))->setPlainText(QStringLiteral("0123456789"));
    auto* priority = dialog->findChild<QComboBox*>(QStringLiteral("priorityField"));
    priority->setCurrentIndex(3);
    submit->click();
    // Checked without waiting, because the busy text and disabled button must be in place as soon
    // as click() returns; that is what blocks a second submission.
    QCOMPARE(submit->text(), QStringLiteral("Enviando Ticket a la Nube..."));
    QVERIFY(!submit->isEnabled());
    QTRY_COMPARE(requestsFor(QStringLiteral("create")).size(), 1);
    QTRY_COMPARE(MessageBar::currentText(&m_host->window), QStringLiteral("¡Ticket #TK-9 creado exitosamente!"));
    const QByteArray body = requestsFor(QStringLiteral("create")).first().body;
    // Two images were chosen but one file is gone, so a single attachment part is left and the
    // missing file does not stop the ticket.
    QCOMPARE(body.count("name=\"attachments[]\""), 1);
    QVERIFY(body.contains("Tavelo")); // no property loaded
    QVERIFY(body.contains("Administrador"));
    QVERIFY(body.contains("urgente"));
    // The line breaks around the value mark the edges of the form part, so leading or trailing
    // spaces left in the subject would break the match.
    QVERIFY(body.contains("\r\n\r\nNo imprime\r\n"));
    QTRY_COMPARE(tabs->currentIndex(), 0);
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("subjectField"))->text(), QString());
    QVERIFY(dialog->newTicketImagePaths().isEmpty());
    // Success clears the subject and the images, but the chosen priority stays as it was.
    QCOMPARE(priority->currentIndex(), 3);
    // One request from opening the dialog and one from the reload after the ticket was created.
    QCOMPARE(requestsFor(QStringLiteral("list")).size(), 2);

    // A refusal keeps the form.
    m_createAnswer = R"({"success":false})";
    dialog->findChild<QLineEdit*>(QStringLiteral("subjectField"))->setText(QStringLiteral("Otra"));
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("descriptionField"))->setPlainText(QStringLiteral("0123456789"));
    submit->click();
    // The answer holds neither a message nor a ticket number, so the general text is shown.
    // Waiting for it also makes sure the answer was handled before the form is checked.
    QTRY_COMPARE(MessageBar::currentText(&m_host->window), QStringLiteral("Ticket procesado"));
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("subjectField"))->text(), QStringLiteral("Otra"));
    QVERIFY(submit->isEnabled());
    dialog->reject();
}

void SupportTicketsDialogTest::screenshotChosenInTheFileChooserIsAttached()
{
    // The real file chooser, which deletes itself when it closes.
    const QString local = m_files.filePath(QStringLiteral("local.png"));
    SupportTicketsDialog* dialog = openDialog();
    QVERIFY(dialog);
    dialog->findChild<QTabWidget*>(QStringLiteral("supportTabs"))->setCurrentIndex(1);
    dialog->findChild<QPushButton*>(QStringLiteral("attachImagesButton"))->click();
    QFileDialog* chooser = nullptr;
    // The chooser appears some time after the click, so the assignment sits inside the retried
    // condition and runs again until a modal file dialog is found.
    QTRY_VERIFY((chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())));
    chooser->selectFile(local);
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs. The pointer must not be used after this.
    static_cast<QDialog*>(chooser)->accept();
    QTRY_COMPARE(dialog->newTicketImagePaths(), QStringList{local});
    dialog->reject();
}

void SupportTicketsDialogTest::conversationShowsBothSidesAndImages()
{
    SupportTicketsDialog* dialog = openDialog();
    QVERIFY(dialog);
    QTRY_COMPARE(dialog->tickets().size(), 2);
    auto* view = dialog->findChild<QListView*>(QStringLiteral("ticketList"));
    // Item views take mouse input on their viewport, and visualRect() is in viewport coordinates,
    // so the click has to go there and not to the view itself.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    // Holds right after the click, before the details answer arrives: the list's copy is selected
    // first and replaced later.
    QVERIFY(dialog->selectedTicket());
    QTRY_COMPARE(dialog->ticketMessages().size(), 2);
    QCOMPARE(dialog->selectedTicket()->status, QStringLiteral("resuelto")); // the server's copy
    QCOMPARE(requestsFor(QStringLiteral("details")).first().query, QStringLiteral("action=details&ticket_id=1"));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("conversationState"))->text(),
             QStringLiteral("Estado: Resuelto • Categoría: Falla Técnica • Prioridad: MEDIA"));
    QTRY_VERIFY(dialog->findChild<QWidget*>(QStringLiteral("adminBubble")));
    QStringList names;
    for (QLabel* label : dialog->findChildren<QLabel*>(QStringLiteral("senderName")))
        names << label->text();
    // A client's name is shown as it is, while an admin's is placed in brackets after the support
    // team's name.
    QCOMPARE(names, (QStringList{QStringLiteral("Ana"), QStringLiteral("Soporte Velmora (Luis)")}));
    // The form of the attachment decides the widget: the plain file path gets a PhotoView, the
    // http address a RemoteImageView. Waiting for Ready proves that each image was really loaded.
    auto* photo = dialog->findChild<PhotoView*>(QStringLiteral("localAttachment"));
    QVERIFY(photo);
    QTRY_COMPARE(photo->state(), PhotoView::State::Ready);
    auto* remote = dialog->findChild<RemoteImageView*>(QStringLiteral("webAttachment"));
    QVERIFY(remote);
    QTRY_COMPARE(remote->state(), RemoteImageView::State::Ready);

    dialog->findChild<QPushButton*>(QStringLiteral("backButton"))->click();
    QVERIFY(!dialog->selectedTicket());
    QVERIFY(view->isVisible());
    QCOMPARE(requestsFor(QStringLiteral("list")).size(), 1); // the list is not fetched again
    dialog->reject();
}

void SupportTicketsDialogTest::failedDetailsKeepListCopy()
{
    m_detailsStatus = 500;
    SupportTicketsDialog* dialog = openDialog();
    QVERIFY(dialog);
    QTRY_COMPARE(dialog->tickets().size(), 2);
    dialog->loadTicketDetails(dialog->tickets().at(0));
    QTRY_COMPARE(requestsFor(QStringLiteral("details")).size(), 1);
    // The conversation must still open when the server answers 500, showing the list's copy of the
    // ticket with no messages.
    QTRY_VERIFY(dialog->findChild<QWidget*>(QStringLiteral("messagesScroll"))->isVisible());
    QCOMPARE(dialog->selectedTicket()->status, QStringLiteral("respondido"));
    QVERIFY(dialog->ticketMessages().isEmpty());
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("conversationNumber"))->text(), QStringLiteral("TK-1"));
    dialog->reject();
}

void SupportTicketsDialogTest::replySendsThenReloads()
{
    m_chooseImages = [this](QWidget*, QString) -> QCoro::Task<QList<QUrl>> {
        co_return QList<QUrl>{QUrl::fromLocalFile(m_files.filePath(QStringLiteral("local.png")))};
    };
    SupportTicketsDialog* dialog = openDialog();
    QVERIFY(dialog);
    QTRY_COMPARE(dialog->tickets().size(), 2);
    dialog->loadTicketDetails(dialog->tickets().at(0));
    QTRY_COMPARE(dialog->ticketMessages().size(), 2);
    auto* reply = dialog->findChild<QPlainTextEdit*>(QStringLiteral("replyField"));
    auto* send = dialog->findChild<QToolButton*>(QStringLiteral("sendReplyButton"));

    dialog->findChild<QToolButton*>(QStringLiteral("attachReplyButton"))->click();
    QTRY_COMPARE(dialog->replyImagePaths().size(), 1);
    // An image is already attached at this point, so the refusal shows that a picture alone does
    // not make a reply; some text other than spaces is needed.
    reply->setPlainText(QStringLiteral("   "));
    send->click();
    // Refused before sending: the first reply the server gets is the one written below.
    QVERIFY(requestsFor(QStringLiteral("reply")).isEmpty());

    reply->setPlainText(QStringLiteral("  Gracias, ya funciona  "));
    send->click();
    // Must already hold when click() returns, so that a second click cannot send the same reply
    // twice.
    QVERIFY(!send->isEnabled());
    QTRY_COMPARE(requestsFor(QStringLiteral("reply")).size(), 1);
    const QByteArray body = requestsFor(QStringLiteral("reply")).first().body;
    QVERIFY(body.contains("\r\n\r\nGracias, ya funciona\r\n"));
    QVERIFY(body.contains("\r\n\r\nCliente Tavelo\r\n"));
    QVERIFY(body.contains("name=\"attachments[]\"; filename=\"local.png\""));
    // Sending a reply fetches the conversation and the list again, which brings each count from
    // the one initial load to two.
    QTRY_COMPARE(requestsFor(QStringLiteral("details")).size(), 2);
    QTRY_COMPARE(requestsFor(QStringLiteral("list")).size(), 2);
    QVERIFY(reply->toPlainText().isEmpty());
    QVERIFY(dialog->replyImagePaths().isEmpty());
    QTRY_VERIFY(send->isEnabled());

    // Refresh throws away a reply being written.
    reply->setPlainText(QStringLiteral("borrador"));
    dialog->findChild<QToolButton*>(QStringLiteral("refreshConversationButton"))->click();
    // No wait here: the draft is dropped on the click itself, not when the new details arrive.
    QVERIFY(reply->toPlainText().isEmpty());
    dialog->reject();
}

void SupportTicketsDialogTest::previewFitsZoomsAndFails()
{
    ImagePreviewDialog* local =
        ImagePreviewDialog::open(&m_host->window, m_files.filePath(QStringLiteral("local.png")), true);
    QCOMPARE(local->parentWidget(), &m_host->window);
    QTRY_COMPARE(local->state(), ImagePreviewDialog::State::Ready);
    // The preview leaves 40 pixels of the host window's width free, giving 1240.
    QCOMPARE(local->width(), 1280 - 40);
    // Ten halvings from a zoom of 1 would end near 0.001, so the value of 0.5 below shows the
    // lower limit being held.
    for (int i = 0; i < 10; ++i)
        local->zoomBy(0.5);
    QCOMPARE(local->zoom(), 0.5);
    local->reject();

    // No reply is registered for this path, so the load has to end in the Broken state and not
    // stay pending.
    const QString missing = m_vendor->baseUrl().toString() + QStringLiteral("/img/missing.png");
    ImagePreviewDialog* web = ImagePreviewDialog::open(&m_host->window, missing, false);
    QTRY_COMPARE(web->state(), ImagePreviewDialog::State::Broken);
    web->reject();
    // Only web addresses are fetched; a file address given as a web image is not read.
    ImagePreviewDialog* other = ImagePreviewDialog::open(
        &m_host->window, QUrl::fromLocalFile(m_files.filePath(QStringLiteral("local.png"))).toString(), false);
    QTRY_COMPARE(other->state(), ImagePreviewDialog::State::Broken);
    other->reject();
}

// Registers the class with the test runner. Because Q_OBJECT is used inside a .cpp file, the
// matching .moc must be included after the class definition.
TAVELO_TEST(SupportTicketsDialogTest)
#include "SupportTicketsDialogTest.moc"
