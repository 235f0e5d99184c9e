import QtQuick
import QtTest
import Quillo

Item {
    id: root
    width: 340
    height: 120

    Component {
        id: boxComponent
        SearchBox {
            width: 330
            // As the view does: the edit becomes what the field shows.
            onEdited: text => this.text = text
        }
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "SearchBox"
        when: windowShown

        function make(properties) {
            const box = createTemporaryObject(boxComponent, root, Object.assign({ host: testHost }, properties));
            verify(box);
            return box;
        }
        function spy(box, signalName) {
            return createTemporaryObject(spyComponent, root, { target: box, signalName: signalName });
        }

        function test_typingEditsAndMakesItBusy() {
            const box = make();
            const edits = spy(box, "edited");
            verify(!box.busy);
            box.setFocused(true);
            verify(box.focused);
            verify(box.busy);
            keyClick(Qt.Key_D);
            keyClick(Qt.Key_A);
            compare(edits.signalArguments.map(a => a[0]), ["d", "da"]);
            compare(box.text, "da");
            box.setFocused(false);
            verify(!box.focused);
            verify(box.busy, "a typed text keeps the user searching");
        }

        function test_clearButtonShowsWithTextAndEmptiesIt() {
            const box = make();
            const clear = findChild(box, "clearButton");
            verify(!clear.parent.visible);
            box.text = "daft";
            verify(clear.parent.visible);
            mouseClick(clear);
            compare(box.text, "");
            verify(!box.busy);
        }

        function test_escapeTakesBackTheTextThenAsksToHide() {
            const box = make({ text: "daft" });
            const hides = spy(box, "hideRequested");
            box.setFocused(true);
            keyClick(Qt.Key_Escape);
            compare(box.text, "");
            compare(hides.count, 0);
            keyClick(Qt.Key_Escape);
            compare(hides.count, 1);
        }

        function test_returnAccepts() {
            const box = make({ text: "daft" });
            const accepts = spy(box, "accepted");
            box.setFocused(true);
            keyClick(Qt.Key_Return);
            compare(accepts.count, 1);
        }

        function test_clickOnTheRectangleFocusesTheField() {
            const box = make();
            mouseClick(box, 4, 4);
            verify(box.focused);
            verify(findChild(box, "searchField").activeFocus);
        }

        function test_keyboardReleasedByTheWindowLeavesTheField() {
            const box = make();
            box.setFocused(true);
            testHost.keyboardReleased();
            verify(!box.focused);
        }

        function test_hiddenViewDropsTheKeyboard() {
            const box = make();
            box.setFocused(true);
            box.isPresented = false;
            verify(!box.focused);
        }

        function test_focusRequestTakesTheKeyboardOnceActive_data() {
            return [
                { tag: "presented", presented: true, focused: true },
                { tag: "folded", presented: false, focused: false },
            ];
        }
        function test_focusRequestTakesTheKeyboardOnceActive(data) {
            const box = make({ isPresented: data.presented });
            const task = findChild(box, "focusTask");
            tryVerify(() => box.Window.window.active);
            box.focusRequest += 1;
            compare(task.running, data.presented);
            wait(0);
            compare(box.focused, data.focused);
        }

        function test_spinnerFollowsLoading() {
            const box = make();
            const spinner = findChild(box, "searchSpinner");
            verify(!spinner.visible);
            box.loading = true;
            verify(spinner.visible);
        }
    }
}
