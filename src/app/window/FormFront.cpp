// The front page in the window: each finished build's pruning sequence, the
// factory's attempts, and their trees shown on page 4 and written as the
// result.

#include <exception>
#include <string>

#include "app/window/FormZelvanBuild.h"
#include "app/window/FrontPage.h"
#include "app/window/TreePage.h"
#include "app/window/WindowText.h"
#include "base/funcU.h"

namespace zelvan {

void TFormZelvanBuild::ShowFront() {
    if (run_.TreeFinished && run_.Front)
        tsFront->ShowLine(*run_.Front, run_.FrontTree, run_.Measure);
    else
        tsFront->DropLine();
}

void TFormZelvanBuild::RecordFactoryAttempt() {
    // The factory judges each tree by its test rows; without them it has no point.
    if (!run_.TreeFinished || !run_.TestError || !run_.TestCost) return;
    TFrontAttempt attempt;
    attempt.Tree = TDrawnTree::FromDerevo();
    const bool measured = run_.Front && run_.FrontTree < run_.Front->Pruning.Trees.size();
    const std::int32_t splits =
        measured ? run_.Front->Pruning.Trees[run_.FrontTree].Splits : attempt.Tree.Count(TDrawnKind::Split);
    attempt.Point = {{*run_.TestCost, 1 - *run_.TestError}, splits};
    attempt.Params = ParamListFromEditor().Text();
    attempt.Texts = run_.Texts();
    tsFront->AddAttempt(std::move(attempt));
}

bool TFormZelvanBuild::FrontLineInStore() const {
    // A load or a build resets TreeFinished before it changes the node store.
    return runs_.Phase() == TRunPhase::Idle && run_.TreeFinished && run_.Front.has_value();
}

void TFormZelvanBuild::FrontPointClicked(TFrontRef ref) {
    if (ref.Kind == TFrontRef::TKind::Attempt) {
        tsTree->ShowTree(tsFront->Attempt(ref.Index).Tree);
    } else if (FrontLineInStore()) {
        run_.SelectFrontTree(ref.Index);
        tsTree->ShowTree(TDrawnTree::FromDerevo());
    } else {
        tsFront->Say(QString::fromUtf8("Деревья линии можно показать, когда построение закончится."));
        return;
    }
    tsFront->Select(ref);
}

void TFormZelvanBuild::btnWriteFrontClick() {
    const std::optional<TFrontRef> ref = tsFront->Plot().Selected;
    if (!ref || runs_.Phase() != TRunPhase::Idle) return;
    const bool line = ref->Kind == TFrontRef::TKind::Line;
    if (line && !FrontLineInStore()) return;
    WriteLog("Записываем как результат " + tsFront->Describe(*ref), 3);
    if (line) {
        run_.SelectFrontTree(ref->Index);
        run_.WriteTree();
    } else {
        run_.WriteTexts(tsFront->Attempt(ref->Index).Texts);
    }
    Memo1->appendPlainText(FromCrLfText(run_.MemoText()));
}

}  // namespace zelvan
