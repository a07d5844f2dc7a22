// Turns the built client into the three assets the host serves.
//
//   node tools/pack-assets.mjs <client.mjs> <glue-dir> <out-web-dir> <out-cpp>
//
// Bundles the glue (which imports the em++ module and snabbdom) into one ES module, names the script
// and the stylesheet by content hash, writes index.html with its one inline script, and generates the
// C++ source that embeds the three files Brotli-compressed along with the inline script's CSP hash.
// Files are rewritten only when their content changes, so incremental builds stay incremental.
import { build } from 'esbuild';
import { createHash } from 'node:crypto';
import { brotliCompressSync, constants } from 'node:zlib';
import fs from 'node:fs';
import path from 'node:path';

const [clientModule, glueDir, outWeb, outCpp] = process.argv.slice(2);
if (!outCpp) {
  console.error('usage: pack-assets.mjs <client.mjs> <glue-dir> <out-web-dir> <out-cpp>');
  process.exit(2);
}

const hash8 = (bytes) => createHash('sha256').update(bytes).digest('hex').slice(0, 10);

function writeIfChanged(file, content) {
  if (fs.existsSync(file) && Buffer.compare(fs.readFileSync(file), Buffer.from(content)) === 0) return;
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, content);
}

const wasmPlaceholder = '__lumenfall_client_wasm__';
const bundle = await build({
  entryPoints: [path.join(glueDir, 'main.js')],
  bundle: true,
  format: 'esm',
  minify: true,
  write: false,
  target: ['es2022'],
  alias: { 'lumenfall-client-module': path.resolve(clientModule) },
  // The compiled client is put in after bundling (the bundler would print its bytes back as escapes).
  plugins: [
    {
      name: 'lumenfall-client-wasm',
      setup(b) {
        b.onResolve({ filter: /^lumenfall-client-wasm$/ }, () => ({ path: 'wasm', namespace: 'lumenfall-client-wasm' }));
        b.onLoad({ filter: /.*/, namespace: 'lumenfall-client-wasm' }, () => ({
          contents: `export default ${JSON.stringify(wasmPlaceholder)};`,
          loader: 'js',
        }));
      },
    },
  ],
  logLevel: 'warning',
});

// The compiled client travels inside the script as a string literal with one character per byte
// (U+0000 to U+00FF, written as UTF-8), escaping only what a literal cannot hold. Base64 would make the
// script a third larger and compress a quarter worse; this way Brotli sees the bytes' own patterns and
// the glue turns the string back into bytes with one charCodeAt per character.
function byteStringLiteral(bytes) {
  const escapes = { 0x22: '\\"', 0x5c: '\\\\', 0x0a: '\\n', 0x0d: '\\r' };
  let literal = '"';
  for (const byte of bytes) literal += escapes[byte] ?? String.fromCharCode(byte);
  return literal + '"';
}

const bundled = Buffer.from(bundle.outputFiles[0].contents).toString('utf8');
const quotedPlaceholder = JSON.stringify(wasmPlaceholder);
if (bundled.split(quotedPlaceholder).length !== 2) {
  console.error('pack-assets: the bundle must hold the compiled client placeholder exactly once');
  process.exit(1);
}
const wasmBytes = fs.readFileSync(clientModule.replace(/\.mjs$/, '.wasm'));
const js = Buffer.from(bundled.replace(quotedPlaceholder, () => byteStringLiteral(wasmBytes)), 'utf8');
// The base styles, then each page's own sheet from styles/ in name order, joined into one file.
const styleDir = path.join(glueDir, 'styles');
const pageSheets = fs.existsSync(styleDir)
  ? fs.readdirSync(styleDir).filter((name) => name.endsWith('.css')).sort()
  : [];
const css = Buffer.concat([
  fs.readFileSync(path.join(glueDir, 'styles.css')),
  ...pageSheets.map((name) => fs.readFileSync(path.join(styleDir, name))),
]);
const earlyScript = fs.readFileSync(path.join(glueDir, 'early-errors.js'), 'utf8').trim();

const jsName = `/assets/index-${hash8(js)}.js`;
const cssName = `/assets/index-${hash8(css)}.css`;
const html = Buffer.from(`<!doctype html>
<html lang="zh-CN">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>Lumenfall 桌面牌桌</title>
<script>${earlyScript}</script>
<script type="module" src="${jsName}"></script>
<link rel="stylesheet" href="${cssName}">
</head>
<body><div id="root"></div></body>
</html>
`);
const inlineSource = `'sha256-${createHash('sha256').update(earlyScript).digest('base64')}'`;

// build/web mirrors what the host serves, for static servers and browser tests.
fs.rmSync(path.join(outWeb, 'assets'), { recursive: true, force: true });
writeIfChanged(path.join(outWeb, 'index.html'), html);
writeIfChanged(path.join(outWeb, jsName), js);
writeIfChanged(path.join(outWeb, cssName), css);
writeIfChanged(path.join(outWeb, 'inline-script-source.txt'), inlineSource + '\n');

const assets = [
  ['/index.html', 'text/html; charset=utf-8', html],
  [jsName, 'text/javascript; charset=utf-8', js],
  [cssName, 'text/css; charset=utf-8', css],
];
const compress = (bytes) =>
  brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  });

let cpp = '// Generated by tools/pack-assets.mjs; do not edit.\n#include "host/app/embedded_assets.h"\n\n';
cpp += 'namespace lumenfall::host {\nnamespace {\n';
const sizes = [];
assets.forEach(([name, , bytes], i) => {
  const packed = compress(bytes);
  sizes.push(`${name} ${bytes.length} -> ${packed.length} bytes`);
  cpp += `// ${name}\nconst unsigned char kAsset${i}[] = {\n`;
  for (let at = 0; at < packed.length; at += 32) {
    cpp += Array.from(packed.subarray(at, at + 32)).join(',') + ',\n';
  }
  cpp += '};\n';
});
cpp += 'const EmbeddedAsset kAssets[] = {\n';
assets.forEach(([name, type], i) => {
  cpp += `    {"${name}", "${type}", {kAsset${i}, sizeof kAsset${i}}},\n`;
});
cpp += '};\n}  // namespace\n\n';
cpp += 'std::span<const EmbeddedAsset> embeddedAssets() { return kAssets; }\n\n';
cpp += `std::string_view inlineScriptSource() { return "${inlineSource}"; }\n\n}  // namespace lumenfall::host\n`;
writeIfChanged(outCpp, cpp);
writeIfChanged(path.join(outWeb, 'asset-sizes.txt'), sizes.join('\n') + '\n');
