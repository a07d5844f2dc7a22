// Where the compiled client's code goes, by area: each client layer (the folders of client/), the JSON
// library, the C++ library and the rest, from a build that kept its function names.
//
//   node tools/wasm-size-areas.mjs <client-with-names.wasm>
//
// A function belongs to the first client layer its name mentions, so a library template or a lambda
// made for the pages counts as the pages'. The benchmarks print this next to the compressed script, so
// the growth of each area shows from one run to the next.
import fs from 'node:fs';

const file = process.argv[2];
if (!file) {
  console.error('usage: wasm-size-areas.mjs <client-with-names.wasm>');
  process.exit(2);
}
const bytes = fs.readFileSync(file);
let at = 8;
const leb = () => {
  let result = 0;
  let shift = 0;
  let byte;
  do {
    byte = bytes[at++];
    result += (byte & 0x7f) * 2 ** shift;
    shift += 7;
  } while (byte & 0x80);
  return result;
};
const skipLimits = () => {
  const flags = bytes[at++];
  leb();
  if (flags & 1) leb();
};

let importedFunctions = 0;
const bodySizes = [];
const names = new Map();
let dataBytes = 0;
while (at < bytes.length) {
  const id = bytes[at++];
  const size = leb();
  const end = at + size;
  if (id === 2) {
    for (let count = leb(); count > 0; count--) {
      // Module and field names: the length is read before `at` moves past it.
      for (let name = 0; name < 2; name++) {
        const length = leb();
        at += length;
      }
      const kind = bytes[at++];
      if (kind === 0) {
        leb();
        importedFunctions++;
      } else if (kind === 1) {
        at++;
        skipLimits();
      } else if (kind === 2) {
        skipLimits();
      } else if (kind === 3) {
        at += 2;
      } else {
        at++;
        leb();
      }
    }
  } else if (id === 10) {
    for (let count = leb(); count > 0; count--) {
      const length = leb();
      bodySizes.push(length);
      at += length;
    }
  } else if (id === 11) {
    dataBytes = size;
  } else if (id === 0) {
    const nameLength = leb();
    const sectionName = bytes.subarray(at, at + nameLength).toString();
    at += nameLength;
    while (sectionName === 'name' && at < end) {
      const kind = bytes[at++];
      const subsectionEnd = leb() + at;
      if (kind === 1) {
        for (let count = leb(); count > 0; count--) {
          const index = leb();
          const length = leb();
          names.set(index, bytes.subarray(at, at + length).toString());
          at += length;
        }
      }
      at = subsectionEnd;
    }
  }
  at = end;
}
if (names.size === 0) {
  console.error(`wasm-size-areas: ${file} has no function names; link it with --profiling-funcs`);
  process.exit(1);
}

const areaOf = (name) => {
  const layer = /lumenfall::(\w+)::/.exec(name);
  if (layer) return layer[1];
  if (name.includes('nlohmann')) return 'JSON library';
  if (name.startsWith('std::') || name.startsWith('__cxx') || name.startsWith('operator ')) return 'C++ library';
  if (name.includes('emscripten') || name.includes('embind')) return 'bindings';
  return 'other';
};
const areas = new Map();
let total = 0;
bodySizes.forEach((size, index) => {
  const area = areaOf(names.get(index + importedFunctions) ?? '');
  areas.set(area, (areas.get(area) ?? 0) + size);
  total += size;
});
const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;
console.log(`compiled code ${kib(total)}, data ${kib(dataBytes)}; code by area:`);
for (const [area, size] of [...areas].sort((a, b) => b[1] - a[1])) {
  console.log(`  ${area.padEnd(14)} ${kib(size).padStart(10)}  ${((100 * size) / total).toFixed(1).padStart(5)} %`);
}
