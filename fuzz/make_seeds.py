#!/usr/bin/env python3
"""Makes the seed corpus of fuzz_part_loaders: one folder per loader (the
values of VESK_FUZZ_LOADER) under the corpus folder, each seed named by the
SHA-1 of its bytes, as libFuzzer names what it adds. The seeds are the files
of VESK documents (unpacked here), of folders of part files and of single
files, sorted to the loaders that read them by their names:

    python3 fuzz/make_seeds.py corpus build/examples/demo.vesk examples/src \\
        tests/fixtures/library/parts tests/fixtures/data/golden build/app/bitmap.bin

Part files go to "ini" and to their own loader (pages.ini also to "buttons",
whose lists it holds); report templates (Reports/*.frf) to "report"; a
virtual database's database.xml to "database", its other XML files to
"table" and its text files to "text"; pictures files (*.bin) to "pictures".
"""
import hashlib
import os
import sys
import zipfile

PART_LOADERS = {
    'environments.ini': ['environment'],
    'connections.ini': ['connections'],
    'scripts.ini': ['scripts'],
    'sql_scripts.ini': ['sql_scripts'],
    'sources.ini': ['sources'],
    'coordinator.ini': ['coordinator'],
    'pages.ini': ['pages', 'buttons'],
    'charges.ini': ['charges'],
}
LOADERS = ['ini', 'buttons', 'environment', 'connections', 'scripts', 'sql_scripts', 'sources', 'coordinator',
           'pages', 'charges', 'report', 'table', 'text', 'database', 'pictures']


def loaders_of(path):
    """The loaders that read a file of that relative path (folders by "/")."""
    name = path.rsplit('/', 1)[-1].lower()
    if name.endswith('.ini'):
        return ['ini'] + PART_LOADERS.get(name, [])
    if name.endswith('.frf'):
        return ['report']
    if name == 'database.xml':
        return ['database']
    if name.endswith('.xml'):
        return ['table']
    if name.endswith('.txt'):
        return ['text']
    if name.endswith('.bin'):
        return ['pictures']
    return []


def add(corpus, path, data, counts):
    for loader in loaders_of(path):
        target = os.path.join(corpus, loader, hashlib.sha1(data).hexdigest())
        if not os.path.exists(target):
            with open(target, 'wb') as f:
                f.write(data)
            counts[loader] = counts.get(loader, 0) + 1


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    corpus = sys.argv[1]
    for loader in LOADERS:
        os.makedirs(os.path.join(corpus, loader), exist_ok=True)
    counts = {}
    for source in sys.argv[2:]:
        if os.path.isdir(source):
            for folder, _, files in os.walk(source):
                for name in files:
                    full = os.path.join(folder, name)
                    with open(full, 'rb') as f:
                        add(corpus, os.path.relpath(full, source).replace(os.sep, '/'), f.read(), counts)
        elif zipfile.is_zipfile(source):
            with zipfile.ZipFile(source) as z:
                for entry in z.infolist():
                    if not entry.is_dir():
                        add(corpus, entry.filename, z.read(entry), counts)
        else:
            with open(source, 'rb') as f:
                add(corpus, os.path.basename(source), f.read(), counts)
    for loader in LOADERS:
        print('%-12s %d new seeds' % (loader, counts.get(loader, 0)))


if __name__ == '__main__':
    main()
