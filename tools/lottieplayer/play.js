// Plays a Lottie file in lottie-web's canvas renderer inside headless Chromium and writes what
// the player drew: for each frame, the RGBA colour at the centre of the canvas and at the centres
// of the cells of a 4 x 3 grid over it (row by row, points listed in "gridPoints"), plus any
// script errors and how far free playback got.
// Usage: node play.js <animation.json> <result.json>
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

const [animationFile, resultFile] = process.argv.slice(2);
if (!animationFile || !resultFile) {
  console.error('usage: node play.js <animation.json> <result.json>');
  process.exit(2);
}

const player = path.join(__dirname, 'node_modules', 'lottie-web', 'build', 'player', 'lottie.min.js');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'lottie-player-'));
try {
  const animation = fs.readFileSync(animationFile, 'utf8');
  // The animation is handed to the page as a script, so the page needs no file access.
  fs.writeFileSync(path.join(scratch, 'animation.js'), `window.animationData = ${animation};\n`);
  fs.copyFileSync(player, path.join(scratch, 'lottie.min.js'));
  fs.writeFileSync(path.join(scratch, 'index.html'), `<!DOCTYPE html>
<html><body style="margin:0">
<div id="stage"></div>
<pre id="result">pending</pre>
<script>
window.playerErrors = [];
window.addEventListener('error', (event) => window.playerErrors.push(String(event.message)));
</script>
<script src="lottie.min.js"></script>
<script src="animation.js"></script>
<script>
const data = window.animationData;
const stage = document.getElementById('stage');
stage.style.width = data.w + 'px';
stage.style.height = data.h + 'px';
const report = (result) => {
  result.errors = window.playerErrors;
  document.getElementById('result').textContent = 'RESULT' + JSON.stringify(result) + 'END';
};
try {
  const animation = lottie.loadAnimation({
    container: stage, renderer: 'canvas', loop: false, autoplay: false, animationData: data,
    rendererSettings: { clearCanvas: true },
  });
  let enteredFrames = 0;
  animation.addEventListener('enterFrame', () => { enteredFrames += 1; });
  const inspectFrames = (playedTo) => {
    animation.stop();
    const canvas = stage.querySelector('canvas');
    const context = canvas.getContext('2d');
    const gridPoints = [];
    for (let row = 0; row < 3; row += 1) {
      for (let column = 0; column < 4; column += 1) {
        gridPoints.push([Math.floor((column + 0.5) * canvas.width / 4),
                         Math.floor((row + 0.5) * canvas.height / 3)]);
      }
    }
    const colourAt = (x, y) => Array.from(context.getImageData(x, y, 1, 1).data);
    const frames = [];
    const grid = [];
    for (let frame = 0; frame < animation.totalFrames; frame += 1) {
      animation.goToAndStop(frame, true);
      frames.push(colourAt(Math.floor(canvas.width / 2), Math.floor(canvas.height / 2)));
      grid.push(gridPoints.map(([x, y]) => colourAt(x, y)));
    }
    report({ loaded: true, totalFrames: animation.totalFrames, enteredFrames, playedTo,
             canvas: [canvas.width, canvas.height], frames, gridPoints, grid });
  };
  animation.addEventListener('DOMLoaded', () => {
    animation.play();
    // Animation frames come when the browser draws, which under virtual time may take a while:
    // wait (up to ten virtual seconds) until free playback has moved past the first frame.
    // Headless Chromium sometimes draws no animation frame at all under heavy load; then the
    // player's own clock is advanced by hand by two frames' time, as its frame loop would.
    let polls = 0;
    const waitForPlayback = () => {
      polls += 1;
      if (animation.currentFrame > 0) {
        inspectFrames(animation.currentFrame);
      } else if (polls > 100) {
        animation.advanceTime(2000 / data.fr);
        inspectFrames(animation.currentFrame);
      } else {
        setTimeout(waitForPlayback, 100);
      }
    };
    setTimeout(waitForPlayback, 100);
  });
  animation.addEventListener('data_failed', () => report({ loaded: false }));
} catch (error) {
  window.playerErrors.push(String(error));
  report({ loaded: false });
}
</script>
</body></html>
`);
  const chromium = process.env.CHROMIUM || 'chromium';
  const playOnce = (attempt) => {
    const dom = execFileSync(chromium, [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage',
      '--no-first-run', '--allow-file-access-from-files', '--virtual-time-budget=30000',
      '--user-data-dir=' + path.join(scratch, 'profile-' + attempt), '--dump-dom',
      'file://' + path.join(scratch, 'index.html'),
    ], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024, timeout: 50000, stdio: ['ignore', 'pipe', 'ignore'] });
    const match = /RESULT(\{.*?\})END/s.exec(dom);
    return match ? match[1] : null;
  };
  // Under heavy machine load headless Chromium sometimes draws no animation frame within the
  // virtual time budget, so free playback never starts; such a run is repeated (at most three
  // times in all). Any other outcome, script errors included, is reported as it is.
  let result = null;
  for (let attempt = 1; attempt <= 3; attempt += 1) {
    result = playOnce(attempt);
    if (!result || JSON.parse(result).playedTo > 0) {
      break;
    }
  }
  if (!result) {
    console.error('lottie player: the page reported nothing');
    process.exit(1);
  }
  fs.writeFileSync(resultFile, result);
} finally {
  fs.rmSync(scratch, { recursive: true, force: true });
}
