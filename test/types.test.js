'use strict';
// The TypeScript declarations: they compile under --strict against typed use of the whole API, they refuse the
// misuses marked in that use, they match the objects the module really exports, and the README documents every
// declared member (and nothing that is not declared).

const { describe, it, before } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const { ensureDevDependencies } = require('../tools/dev-deps.js');

const root = path.join(__dirname, '..');
const typesDir = path.join(__dirname, 'types');
// Each project: its tsconfig, its usage files and the options that compile copies of them the same way.
const projects = [
  {
    name: 'CommonJS and ES modules under nodenext',
    config: 'tsconfig.json',
    files: ['usage.cts', 'usage.mts'],
    options: ['--module', 'nodenext', '--moduleResolution', 'nodenext', '--target', 'es2022', '--lib', 'es2022,esnext.collection'],
  },
  {
    name: 'a bundler (moduleResolution bundler)',
    config: 'tsconfig.bundler.json',
    files: ['usage-bundler.ts'],
    options: ['--module', 'esnext', '--moduleResolution', 'bundler', '--target', 'es2022', '--lib', 'esnext'],
  },
  {
    name: 'CommonJS under node10 resolution, without the esnext lib',
    config: 'tsconfig.node10.json',
    files: ['usage-node10.ts'],
    options: null, // path mapping has no command-line form: copies get a tsconfig of their own
  },
];

let ts;
before(() => {
  ensureDevDependencies();
  ts = require(path.join(root, 'node_modules', 'typescript'));
});

function tsc(args) {
  const result = spawnSync(process.execPath, [path.join(root, 'node_modules', 'typescript', 'bin', 'tsc'), ...args], {
    cwd: root,
    encoding: 'utf8',
  });
  return { status: result.status, output: `${result.stdout}${result.stderr}` };
}

/** Error lines of tsc output as { file, line } with 1-based lines. */
function reportedErrors(output) {
  const errors = [];
  for (const match of output.matchAll(/^(.+?)\((\d+),\d+\): error TS\d+/gm)) {
    errors.push({ file: path.basename(match[1]), line: Number(match[2]) });
  }
  return errors;
}

describe('TypeScript declarations', () => {
  for (const project of projects) {
    it(`compile with tsc --noEmit --strict against the typed usage files: ${project.name}`, () => {
      const { status, output } = tsc(['--noEmit', '--strict', '-p', path.join(typesDir, project.config)]);
      assert.equal(output.trim(), '');
      assert.equal(status, 0);
    });
  }

  it('give ES module importers the ES module declarations and require the CommonJS ones', () => {
    const resolved = (project, file) => {
      const { output } = tsc(['--noEmit', '-p', path.join(typesDir, project.config), '--traceResolution']);
      const lines = output.split('\n');
      const start = lines.findIndex((line) => line.includes(`Resolving module 'bitmap32' from '${path.join(typesDir, file)}'`));
      assert.notEqual(start, -1, `${file} resolves bitmap32`);
      const done = lines.slice(start).find((line) => line.includes("Module name 'bitmap32' was successfully resolved to"));
      return path.basename(done.match(/resolved to '([^']+)'/)[1]);
    };
    assert.equal(resolved(projects[0], 'usage.mts'), 'index.d.mts');
    assert.equal(resolved(projects[0], 'usage.cts'), 'index.d.ts');
    assert.equal(resolved(projects[1], 'usage-bundler.ts'), 'index.d.mts');
    assert.equal(resolved(projects[2], 'usage-node10.ts'), 'index.d.ts');
  });

  it('declare for import exactly the values the ES module entry exports', async () => {
    const file = path.join(root, 'index.d.mts');
    const program = ts.createProgram([file], {
      module: ts.ModuleKind.NodeNext,
      moduleResolution: ts.ModuleResolutionKind.NodeNext,
      types: ['node'],
      noEmit: true,
    });
    const checker = program.getTypeChecker();
    const declared = checker
      .getExportsOfModule(checker.getSymbolAtLocation(program.getSourceFile(file)))
      .filter((symbol) => ((symbol.flags & ts.SymbolFlags.Alias ? checker.getAliasedSymbol(symbol) : symbol).flags & ts.SymbolFlags.Value) !== 0)
      .map((symbol) => symbol.name);
    const exported = Object.keys(await import(path.join(root, 'index.mjs')));
    assert.deepEqual(declared.sort(), exported.sort());
  });

  it('refuse every line marked @ts-expect-error, and nothing else', () => {
    // Compile copies without the markers: tsc must then report errors on exactly the marked lines.
    const copies = [];
    let marked = 0;
    try {
      for (const project of projects) {
        const expected = [];
        const projectCopies = [];
        for (const file of project.files) {
          const lines = fs.readFileSync(path.join(typesDir, file), 'utf8').split('\n');
          const stripped = lines.map((line, index) => {
            if (!/^\s*\/\/ @ts-expect-error/.test(line)) return line;
            expected.push({ file: `unmarked-${file}`, line: index + 2 });
            return '// marker removed';
          });
          const copy = path.join(typesDir, `unmarked-${file}`);
          fs.writeFileSync(copy, stripped.join('\n'));
          copies.push(copy);
          projectCopies.push(copy);
        }
        marked += expected.length;
        const paths = project.options === null ? writePathsConfig(projectCopies, project, copies) : null;
        const args = paths ? ['-p', paths] : ['--noEmit', '--strict', ...project.options, '--types', 'node', ...projectCopies];
        const { status, output } = tsc(args);
        assert.notEqual(status, 0, project.name);
        const byLine = (x) => `${x.file}:${x.line}`;
        const reported = [...new Set(reportedErrors(output).map(byLine))].sort();
        assert.deepEqual(reported, expected.map(byLine).sort(), `${project.name}\n${output}`);
      }
      assert.ok(marked >= 20, 'the usage files mark at least 20 misuses');
    } finally {
      for (const copy of copies) fs.rmSync(copy, { force: true });
    }
  });
});

/** A tsconfig for the node10 copies (path mapping cannot be given on the command line); removed with the copies. */
function writePathsConfig(files, project, cleanup) {
  const config = JSON.parse(fs.readFileSync(path.join(typesDir, project.config), 'utf8'));
  config.files = files.map((file) => path.basename(file));
  const file = path.join(typesDir, `unmarked-${project.config}`);
  fs.writeFileSync(file, JSON.stringify(config));
  cleanup.push(file);
  return file;
}

/** Member names declared for the exports object, the RoaringBitmap32 instances and class, and the iterator class. */
function declaredNames() {
  const file = path.join(root, 'index.d.ts');
  const source = ts.createSourceFile(file, fs.readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, true);
  const members = {};
  const nameOf = (member) => {
    if (!member.name) return undefined;
    if (ts.isComputedPropertyName(member.name)) return `[${member.name.expression.getText(source)}]`;
    return member.name.getText(source);
  };
  const collect = (key, list) => {
    members[key] = [...new Set(list.map(nameOf).filter(Boolean))];
  };
  for (const statement of source.statements) {
    if (ts.isInterfaceDeclaration(statement) || ts.isClassDeclaration(statement)) {
      collect(statement.name.text, statement.members);
    }
  }
  return members;
}

/** Names in the README's API reference, by the heading they are listed under. */
function documentedNames() {
  const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  const start = readme.indexOf('\n## API reference');
  assert.notEqual(start, -1, 'README has an "API reference" section');
  const end = readme.indexOf('\n## ', start + 1);
  const section = readme.slice(start, end === -1 ? undefined : end);
  const names = { instance: new Set(), static: new Set(), iterator: new Set(), module: new Set() };
  for (const match of section.matchAll(/^#### `([^`]+)`/gm)) {
    const signature = match[1];
    let m;
    if ((m = signature.match(/^iterator\.([\w$]+)/))) names.iterator.add(m[1]);
    else if ((m = signature.match(/^RoaringBitmap32\.([\w$]+)/))) names.static.add(m[1]);
    else if ((m = signature.match(/^bitmap\.([\w$]+)/))) names.instance.add(m[1]);
    else if ((m = signature.match(/^bitmap\[(Symbol\.\w+)\]/))) names.instance.add(`[${m[1]}]`);
    else if ((m = signature.match(/^bitmap32\.([\w$]+)/))) names.module.add(m[1]);
  }
  return names;
}

describe('declarations against the module and the README', () => {
  it('give every exported declaration and every member a doc comment', () => {
    const file = path.join(root, 'index.d.ts');
    const source = ts.createSourceFile(file, fs.readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, true);
    const undocumented = [];
    const hasDoc = (node) => ts.getJSDocCommentsAndTags(node).length > 0;
    for (const statement of source.statements) {
      const name = statement.name ? statement.name.getText(source) : statement.getText(source).slice(0, 30);
      if (ts.isExportAssignment(statement)) continue;
      if (ts.isVariableStatement(statement)) {
        const declared = statement.declarationList.declarations[0].name.getText(source);
        if (declared !== 'bitmap32' && !hasDoc(statement)) undocumented.push(declared);
        continue;
      }
      if (!hasDoc(statement)) undocumented.push(name);
      for (const member of statement.members || []) {
        const memberName = member.name ? member.name.getText(source) : ts.SyntaxKind[member.kind];
        if (memberName === 'prototype' || hasDoc(member)) continue;
        // An overload shares the comment of the first signature of its name.
        const first = statement.members.find((other) => other.name && other.name.getText(source) === memberName);
        if (first !== member && hasDoc(first)) continue;
        undocumented.push(`${name}.${memberName}`);
      }
    }
    assert.deepEqual(undocumented, []);
  });

  it('declare exactly the members the module has', () => {
    const declared = declaredNames();
    const bitmap32 = require('..');
    const { RoaringBitmap32, RoaringBitmap32BufferedIterator } = bitmap32;
    const instance = new RoaringBitmap32();
    const instanceNames = [
      ...Object.getOwnPropertyNames(RoaringBitmap32.prototype).filter((name) => name !== 'constructor'),
      ...Object.keys(instance),
      ...(typeof RoaringBitmap32.prototype[Symbol.iterator] === 'function' ? ['[Symbol.iterator]'] : []),
      ...(Object.hasOwn(RoaringBitmap32.prototype, Symbol.toStringTag) ? ['[Symbol.toStringTag]'] : []),
    ];
    assert.deepEqual([...declared.RoaringBitmap32].sort(), instanceNames.sort());
    const staticNames = Object.getOwnPropertyNames(RoaringBitmap32).filter((n) => !['length', 'name', 'prototype', 'arguments', 'caller'].includes(n));
    assert.deepEqual(declared.RoaringBitmap32Constructor.filter((n) => n !== 'prototype').sort(), staticNames.sort());
    assert.deepEqual(declared.Bitmap32Module.sort(), Object.getOwnPropertyNames(bitmap32).sort());
    const iteratorNames = Object.getOwnPropertyNames(RoaringBitmap32BufferedIterator.prototype).filter((n) => n !== 'constructor');
    const iteratorInstance = new RoaringBitmap32BufferedIterator(instance, new Uint32Array(1));
    iteratorNames.push(...Object.keys(iteratorInstance));
    assert.deepEqual(declared.RoaringBitmap32BufferedIterator.filter((n) => n !== 'constructor').sort(), iteratorNames.sort());
  });

  it('declare exactly the members RoaringBitmap64 has', () => {
    const declared = declaredNames();
    const { RoaringBitmap64 } = require('..');
    const prototypeNames = Reflect.ownKeys(RoaringBitmap64.prototype)
      .filter((key) => key !== 'constructor' && key !== Symbol.for('nodejs.util.inspect.custom'))
      .map((key) => (typeof key === 'symbol' ? `[${key.description}]` : key));
    const instanceNames = [...prototypeNames, ...Object.keys(new RoaringBitmap64())];
    assert.deepEqual([...declared.RoaringBitmap64].sort(), instanceNames.sort());
    const staticNames = Object.getOwnPropertyNames(RoaringBitmap64).filter((n) => !['length', 'name', 'prototype', 'arguments', 'caller'].includes(n));
    assert.deepEqual(declared.RoaringBitmap64Constructor.filter((n) => n !== 'prototype').sort(), staticNames.sort());
  });

  it('the README API reference lists every declared member and nothing else', () => {
    const declared = declaredNames();
    const documented = documentedNames();
    const expectations = [
      ['instance', declared.RoaringBitmap32],
      ['static', declared.RoaringBitmap32Constructor.filter((n) => n !== 'prototype')],
      ['iterator', declared.RoaringBitmap32BufferedIterator.filter((n) => n !== 'constructor')],
      ['module', declared.Bitmap32Module.filter((n) => !['RoaringBitmap32', 'RoaringBitmap32BufferedIterator', 'RoaringBitmap64'].includes(n))],
    ];
    for (const [kind, names] of expectations) {
      assert.deepEqual([...documented[kind]].sort(), [...names].sort(), `${kind} members`);
    }
  });
});
