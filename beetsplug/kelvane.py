"""Kelvane in beets: each item's fixed verdict and second opinion, from kelvane-spectrum --json.

On import (with `auto`) and with `beet kelvane [QUERY]`, the items' files are checked by runs of
kelvane-spectrum --json, a batch of files a run and a few runs at once, and what it says is kept
on each item as flexible attributes: kelvane_verdict (genuine, fake or failed),
kelvane_assessment (consistent, lossy-sourced or unreliable), kelvane_cutoff_hz, kelvane_wall_hz,
kelvane_reason, kelvane_checked (the version of Kelvane that checked it) and kelvane_json (the
whole line, from which `beet kelvane --report DIR` writes the page without checking again).
A file that cannot be checked is reported by itself; nothing stops the import.
"""

import hashlib
import json
import os
import re
import subprocess
import tempfile
from concurrent.futures import ThreadPoolExecutor

from beets import config, ui, util
from beets.dbcore import types
from beets.plugins import BeetsPlugin

VERDICTS = {True: 'genuine', False: 'fake', None: 'failed'}
LOSSY = 'lossy-sourced'

# kelvane-spectrum writes a byte of a path that is not UTF-8 as \u0080 to \u00ff. Read as the
# lone surrogates Python gives such bytes (and back), a path is the item's path again, byte for
# byte. Only an escape that follows an even number of backslashes is one.
_BYTE_ESCAPE = re.compile(r'(?<!\\)((?:\\\\)*)\\u00([89a-fA-F][0-9a-fA-F])')
_SURROGATE = re.compile('[\udc80-\udcff]')


def _parse_line(line):
    """The JSON object of one line, its path as the bytes of the file's name."""
    result = json.loads(_BYTE_ESCAPE.sub(r'\1\\udc\2', line))
    result['path'] = os.fsencode(result['path'])
    return result


def _line_with_path(line, path):
    """The line with the path given in place of the one it holds."""
    result = _parse_line(line)
    result['path'] = os.fsdecode(path)
    # Other characters stay as they are: an escape of one from U+0080 to U+00FF would be read
    # back as a byte.
    text = json.dumps(result, separators=(',', ':'), ensure_ascii=False)
    return _SURROGATE.sub(lambda byte: f'\\u00{ord(byte.group()) - 0xdc00:02x}', text)


def _batches(items, size):
    for start in range(0, len(items), size):
        yield items[start:start + size]


class KelvanePlugin(BeetsPlugin):
    item_types = {'kelvane_cutoff_hz': types.INTEGER, 'kelvane_wall_hz': types.INTEGER}

    def __init__(self):
        super().__init__()
        self.config.add({
            'auto': False,           # check on import
            'program': 'kelvane-spectrum',
            'batch': 16,             # files a run of the program checks
            'jobs': 0,               # runs at once; 0: one for each 8 processors
            'skip_checked': True,    # pass over items checked by the same version
            'lossy': 'keep',         # on import, a lossy-sourced file is: keep, ask or skip
            'pictures': '',          # a folder for the pictures, beside the library database
        })
        self._version = None
        if self.config['auto'].get(bool):
            self.register_listener('import_task_created', self.import_task_created)

    # The command.

    def commands(self):
        command = ui.Subcommand('kelvane', help='check whether the items are genuine, with Kelvane')
        command.parser.add_option('-f', '--force', action='store_true', default=False,
                                  help='check items already checked by this version again')
        command.parser.add_option('--report', metavar='DIR',
                                  help="write the items' report page into DIR")
        command.func = self.command
        return [command]

    def command(self, lib, opts, args):
        items = list(lib.items(ui.decargs(args)))
        skip = self.config['skip_checked'].get(bool) and not opts.force
        unchecked = [item for item in items if not (skip and self.is_checked(item))]
        if len(unchecked) < len(items):
            ui.print_(f'kelvane: {len(items) - len(unchecked)} items checked before are passed over')
        total = len(unchecked)
        done = 0

        def checked(item, result):
            nonlocal done
            done += 1
            if result is not None:
                self.store(item, result)
                item.store()
                what = result['assessment']
                ui.print_(f'kelvane: {done}/{total} {what}: {util.displayable_path(item.path)}')
            else:
                ui.print_(f'kelvane: {done}/{total} not checked: {util.displayable_path(item.path)}')

        self.check(unchecked, checked)
        if opts.report:
            self.write_report(items, opts.report)

    def is_checked(self, item):
        return item.get('kelvane_checked') == self.version() and 'kelvane_json' in item

    def write_report(self, items, folder):
        lines = [_line_with_path(item['kelvane_json'], item.path)
                 for item in items if 'kelvane_json' in item]
        with tempfile.NamedTemporaryFile('w', encoding='utf-8', suffix='.json') as file:
            file.write(''.join(line + '\n' for line in lines))
            file.flush()
            run = subprocess.run([self.program(), '--from-json', file.name, folder],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
        message = run.stderr.decode('utf-8', 'replace').strip()
        # A page written is named, whatever the files' verdicts (and the exit status, which on
        # Windows is the whole result code); a run that failed says why in its place.
        if not re.search(r'^[^:\n]*: report: ', message, re.MULTILINE):
            raise ui.UserError(f'kelvane: the report was not written: {message}')
        ui.print_(f'kelvane: the report of {len(lines)} items is in '
                  f'{os.path.join(folder, "index.html")}')

    # On import.

    def import_task_created(self, session, task):
        """Checks the task's files before they reach the library, and passes over a lossy-sourced
        one if the configuration says so. Returns the task, or none when nothing is left of it."""
        items = task.items or []
        skip = self.config['skip_checked'].get(bool)
        results = {}
        try:
            self.check([item for item in items if not (skip and self.is_checked(item))],
                       lambda item, result: results.__setitem__(id(item), result))
        except ui.UserError as error:
            self._log.error('{0}; the files are imported unchecked', error)
            return [task]
        kept = []
        for item in items:
            result = results.get(id(item))
            if result is not None:
                self.store(item, result)
                if result['assessment'] == LOSSY and not self.import_lossy(item, result):
                    continue
            kept.append(item)
        if len(kept) == len(items):
            return [task]
        if not kept:
            return []
        task.items = kept
        return [task]

    def import_lossy(self, item, result):
        """Whether the lossy-sourced item is imported: as `lossy` says, or as the user answers."""
        path = util.displayable_path(item.path)
        choice = self.config['lossy'].as_choice(['keep', 'ask', 'skip'])
        if choice == 'ask' and config['import']['quiet'].get(bool):
            choice = 'skip' if config['import']['quiet_fallback'].get() == 'skip' else 'keep'
        if choice == 'ask':
            ui.print_(f'kelvane: {path} is lossy-sourced: {result["reason"]}')
            choice = 'keep' if ui.input_options(('Keep', 'Skip')) == 'k' else 'skip'
        if choice == 'skip':
            self._log.warning('skipping the lossy-sourced {0}: {1}', path, result['reason'])
            return False
        self._log.warning('{0} is lossy-sourced: {1}', path, result['reason'])
        return True

    # The check.

    def program(self):
        return self.config['program'].as_str()

    def version(self):
        """Kelvane's version, as kelvane-spectrum --version says it ("v1.0.0.0")."""
        if self._version is None:
            try:
                output = subprocess.run([self.program(), '--version'], stdin=subprocess.DEVNULL,
                                        capture_output=True, check=True).stdout.decode()
            except (OSError, subprocess.CalledProcessError) as error:
                raise ui.UserError(f'kelvane: cannot run {self.program()}: {error}')
            self._version = output.splitlines()[0].split(':', 1)[1].strip()
        return self._version

    def check(self, items, on_result):
        """Checks the items' files, a batch a run with a few runs at once, and calls
        on_result(item, result) for each in this thread, with its JSON object or None for a file
        that got none (which is reported)."""
        if not items:
            return
        self.version()
        jobs = self.config['jobs'].get(int) or max(1, (os.cpu_count() or 1) // 8)
        size = max(1, self.config['batch'].get(int))
        with ThreadPoolExecutor(max_workers=jobs) as pool:
            runs = [pool.submit(self.check_batch, batch) for batch in _batches(items, size)]
            for run in runs:
                for item, result in run.result():
                    on_result(item, result)

    def check_batch(self, items):
        """[(item, JSON object or None)] for the items, from one run of the program."""
        try:
            run = subprocess.run([self.program(), '--json'] + [item.path for item in items],
                                 stdin=subprocess.DEVNULL, capture_output=True)
        except OSError as error:
            for item in items:
                self._log.error('cannot check {0}: {1}', util.displayable_path(item.path), error)
            return [(item, None) for item in items]
        results = {}
        for line in run.stdout.decode('utf-8', 'replace').splitlines():
            try:
                result = _parse_line(line)
            except ValueError:
                self._log.error('not a line of {0} --json: {1}', self.program(), line)
                continue
            result['line'] = line
            results[result['path']] = result
        why = run.stderr.decode('utf-8', 'replace').strip().splitlines()
        paired = []
        for item in items:
            result = results.get(item.path)
            path = util.displayable_path(item.path)
            if result is None:
                self._log.error('no result for {0}: {1}', path, why[-1] if why else 'no reason')
            elif result['verdict'] is None:
                self._log.warning('the check of {0} failed: {1}', path, result['reason'])
            if result is not None and self.config['pictures'].as_str():
                result['picture'] = self.draw(item)
            paired.append((item, result))
        return paired

    def store(self, item, result):
        item['kelvane_verdict'] = VERDICTS[result['verdict']]
        item['kelvane_assessment'] = result['assessment']
        item['kelvane_reason'] = result['reason']
        item['kelvane_checked'] = self.version()
        item['kelvane_json'] = result['line']
        for field, value in (('kelvane_cutoff_hz', result['cutoff_hz']),
                             ('kelvane_wall_hz', result['wall_hz']),
                             ('kelvane_picture', result.get('picture'))):
            if value is not None:
                item[field] = value
            elif field in item:
                del item[field]

    # The pictures.

    def pictures_folder(self):
        """The pictures' folder: as configured, a relative one beside the library database."""
        folder = os.path.expanduser(util.bytestring_path(self.config['pictures'].as_str()))
        library = util.bytestring_path(config['library'].as_filename())
        return os.path.join(os.path.dirname(library), folder)

    def draw(self, item):
        """The path of the item's picture, written by its own run of the program; None when it
        could not be written (which is reported)."""
        folder = self.pictures_folder()
        os.makedirs(folder, exist_ok=True)
        stem = os.path.splitext(os.path.basename(item.path))[0]
        safe = re.sub(rb'[^A-Za-z0-9._-]', b'_', stem)[:48]
        digest = hashlib.sha256(item.path).hexdigest()[:12].encode()
        picture = os.path.join(folder, digest + b'-' + safe + b'.png')
        run = subprocess.run([self.program(), '-o', picture, item.path], stdin=subprocess.DEVNULL,
                             capture_output=True)
        if not os.path.isfile(picture):
            why = run.stderr.decode('utf-8', 'replace').strip().splitlines()
            self._log.error('no picture of {0}: {1}', util.displayable_path(item.path),
                            why[-1] if why else 'no reason')
            return None
        return util.displayable_path(picture)
