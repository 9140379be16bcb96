// Validates every device model of a DeviceAssets folder with the Khronos glTF validator and
// fails on any error or warning.
"use strict";
const fs = require("fs");
const path = require("path");
const validator = require("gltf-validator");

async function main() {
  const root = process.argv[2];
  if (!root) throw new Error("usage: validate.js <DeviceAssets folder>");
  const models = fs.readdirSync(root).sort()
    .map((entry) => path.join(root, entry, "model.glb"))
    .filter((file) => fs.existsSync(file));
  if (models.length === 0) throw new Error("no models under " + root);
  let failed = false;
  for (const file of models) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
      uri: file, maxIssues: 50,
    });
    const { numErrors, numWarnings } = report.issues;
    console.log(`${path.relative(root, file)}: ${numErrors} errors, ${numWarnings} warnings`);
    for (const message of report.issues.messages) {
      if (message.severity <= 1) console.log(`  ${message.code} ${message.pointer || ""} ${message.message}`);
    }
    if (numErrors > 0 || numWarnings > 0) failed = true;
  }
  if (failed) process.exit(1);
}

main().catch((error) => { console.error(error.message); process.exit(1); });
