/*
 * Computes and shows the tally of one vote from the voter names that come with each option. Each
 * result event empties the question and the table and fills them from the first vote of the
 * answer; between answers nothing is kept but what the widgets show. From construction to
 * destruction the dialog is registered with the session as the receiver of results.
 */
#include "voteresult.h"

#include "ui_voteresult.h"

#include "dialogreceivers.h"
#include "gbktext.h"
#include "recordtexts.h"
#include "voteInfo.h"
#include "customevents.h"
#include "recordevents.h"

#include <QStandardItemModel>

VoteResult::VoteResult(std::shared_ptr<DialogSession> session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::VoteResult>()), session_(std::move(session))
{
    ui->setupUi(this);
    setFixedSize(610, 421);
    model_ = new QStandardItemModel(this);
    ui->tableView->setModel(model_);
    setColumns();
    session_->receivers().voteResultDialog.set(this);
}

VoteResult::~VoteResult()
{
    session_->receivers().voteResultDialog.clear(this);
}

QTextEdit *VoteResult::question() const { return ui->textEdit; }
QTableView *VoteResult::table() const { return ui->tableView; }

void VoteResult::setColumns()
{
    RecordTexts::setColumns(*model_, *ui->tableView,
                            {QStringLiteral("选项名称"), QStringLiteral("投票项名称"), QStringLiteral("投票人数"),
                             QStringLiteral("投票占比例"), QStringLiteral("投票人")},
                            {80, 100, 100, 100, 170});
}

QString VoteResult::share(int count, int total)
{
    if (total <= 0)
        return QStringLiteral("0.00%");
    // The ratio in single precision, scaled in double: 1 of 3 gives 33.33.
    const float ratio = static_cast<float>(count) / static_cast<float>(total);
    return QString::number(static_cast<double>(ratio) * 100.0, 'f', 2) + QLatin1Char('%');
}

bool VoteResult::event(QEvent *event)
{
    if (static_cast<int>(event->type()) == ZEvent::VoteResult)
        showResult(ZEvent::payloadOf<ZEvent::VoteResults>(event));
    return QDialog::event(event);
}

void VoteResult::showResult(const ZEvent::VoteResults &results)
{
    model_->clear();
    ui->textEdit->clear();
    // An answer without a vote shows an empty result.
    if (!results.empty()) {
        const CVoteMSGResult &vote = results.front();
        ui->textEdit->setPlainText(RecordTexts::fromGbk(vote.MSG));
        // The total counts choices, not people: a voter who ticked two options counts twice.
        // Options with 2, 1 and 1 names give a total of 4 and shares of 50.00%, 25.00% and 25.00%.
        int total = 0;
        for (const CVoteDataResult &option : vote.voteData)
            total += static_cast<int>(option.userNames.size());
        for (const CVoteDataResult &option : vote.voteData) {
            const int count = static_cast<int>(option.userNames.size());
            QString voters = QStringLiteral("无记名投票");
            // Names appear only when isSinged is exactly "1"; any other value keeps the fixed text
            // for an unnamed vote.
            if (vote.isSinged == "1") {
                QByteArray names;
                for (const std::string &name : option.userNames)
                    names += QByteArray::fromStdString(name) + ',';
                // Drops the last comma; for an option nobody chose, names is empty and stays so.
                names.chop(1);
                // The names are joined as GBK bytes and converted once as a whole.
                voters = GbkText::toUnicode(names);
            }
            model_->appendRow({RecordTexts::centredItem(RecordTexts::fromGbk(option.name)),
                               RecordTexts::centredItem(RecordTexts::fromGbk(option.value)),
                               RecordTexts::centredItem(QString::number(count)),
                               RecordTexts::centredItem(share(count, total)), RecordTexts::centredItem(voters)});
        }
    }
    // Needed even for an empty result, because clear() took the headers away.
    setColumns();
}

void VoteResult::on_pushButton_clicked()
{
    close();
}

void VoteResult::on_pushButton_2_clicked()
{
    close();
}
