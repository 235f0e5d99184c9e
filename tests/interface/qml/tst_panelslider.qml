import QtQuick
import QtTest
import Quillo

Item {
    id: root
    width: 300
    height: 60

    Component {
        id: sliderComponent
        PanelSlider {
            width: 200
            from: 0
            to: 100
            stepSize: 5
            current: 40
            // As every owner does: what the user moved to shows until the model says otherwise.
            onMoved: current = value
        }
    }

    TestCase {
        name: "PanelSlider"
        when: windowShown

        // A slider with a spy on committed(); the spy keeps each committed value.
        function make() {
            const slider = createTemporaryObject(sliderComponent, root);
            verify(slider);
            const spy = createTemporaryObject(spyComponent, root, { target: slider });
            return [slider, spy];
        }
        Component {
            id: spyComponent
            SignalSpy {
                signalName: "committed"
            }
        }

        function xAt(slider, value) {
            return slider.leftPadding + (value - slider.from) / (slider.to - slider.from) * slider.availableWidth;
        }

        function test_heldIsBusyAndReleaseCommitsOnce() {
            const [slider, spy] = make();
            verify(!slider.busy);
            const y = slider.height / 2;
            mousePress(slider, xAt(slider, 40), y);
            verify(slider.busy);
            mouseMove(slider, xAt(slider, 60), y);
            mouseMove(slider, xAt(slider, 80), y);
            compare(spy.count, 0, "nothing is committed while the handle is held");
            mouseRelease(slider, xAt(slider, 80), y);
            verify(!slider.busy);
            compare(spy.count, 1);
            compare(spy.signalArguments[0][0], 80);
        }

        function test_pressWithoutMovingCommitsWhatItShows() {
            const [slider, spy] = make();
            mousePress(slider.handle, slider.handle.width / 2, slider.handle.height / 2);
            verify(slider.busy);
            mouseRelease(slider.handle, slider.handle.width / 2, slider.handle.height / 2);
            compare(spy.count, 1);
            compare(spy.signalArguments[0][0], 40);
        }

        function test_eachKeyStepCommits() {
            const [slider, spy] = make();
            slider.forceActiveFocus();
            keyClick(Qt.Key_Right);
            keyClick(Qt.Key_Right);
            keyClick(Qt.Key_Left);
            compare(spy.count, 3);
            compare(spy.signalArguments.map(a => a[0]), [45, 50, 45]);
            verify(!slider.busy);
            wait(50);
            compare(spy.count, 3);
        }

        // A screen reader sets the value without moved(); the slider reports it a moment later.
        function test_screenReaderSetCommitsOnce() {
            const [slider, spy] = make();
            slider.value = 70;
            tryCompare(spy, "count", 1);
            compare(spy.signalArguments[0][0], 70);
            wait(50);
            compare(spy.count, 1);
        }

        // The model publishing a new value moves the handle and commits nothing.
        function test_modelValueIsShownWithoutCommit() {
            const [slider, spy] = make();
            slider.current = 25;
            compare(slider.value, 25);
            slider.current = 140;
            compare(slider.value, 100);
            wait(50);
            compare(spy.count, 0);
        }
    }
}
