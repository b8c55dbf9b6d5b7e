// The document operations of the page driver. They run in the driver's isolated world, so the
// page's own scripts neither see nor disturb them, and they share the page's DOM.
//
// The driver calls quenloInvoke with one JSON text naming an operation and its arguments, and
// gets back one JSON text: {"ok": result} or {"error": kind, "name": element name} or
// {"error": "exception", "message": text}.

const MARKER = '__quenloMarker';

function fail(kind, name) {
    throw { quenloError: kind, name: name };
}

// The first element in document order whose name or id equals the text: the forum engine's
// pages name some controls by id and others by name.
function findElement(name) {
    const byId = document.getElementById(name);
    const byName = document.getElementsByName(name)[0] || null;
    if (!byId || !byName)
        return byId || byName;
    const nameFollows = byId.compareDocumentPosition(byName) & Node.DOCUMENT_POSITION_FOLLOWING;
    return nameFollows ? byId : byName;
}

const KINDS = {
    form: (e) => e instanceof HTMLFormElement,
    input: (e) => e instanceof HTMLInputElement,
    textarea: (e) => e instanceof HTMLTextAreaElement,
    element: (e) => e instanceof Element,
};

// An element of the given kind, or null when absent and not required. An element of another
// kind is an error whether required or not.
function lookup(name, kind, required) {
    const element = findElement(name);
    if (!element) {
        if (required)
            fail('missing', name);
        return null;
    }
    if (!KINDS[kind](element))
        fail('interface', name);
    return element;
}

// Tags the current document. Script variables of this world belong to one document, so the tag
// is gone once a navigation has replaced the document.
function markPage() {
    window[MARKER] = true;
    return true;
}

function pageState() {
    return { marked: window[MARKER] === true, ready: document.readyState, url: location.href };
}

// Whether the page holds the login form; the inputs it needs must then be there and be inputs.
function loginForm() {
    if (!lookup('login', 'form', false))
        return false;
    lookup('username', 'input', true);
    lookup('password', 'input', true);
    return true;
}

// Fills the login form and clicks its button: "loginsubmit", or "submit" when there is none.
function submitLogin(user, password) {
    if (!lookup('login', 'form', false))
        return { clicked: false };
    lookup('username', 'input', true).value = user;
    lookup('password', 'input', true).value = password;
    const button = lookup('loginsubmit', 'element', false) || lookup('submit', 'element', false);
    markPage();
    if (!button)
        return { clicked: false, submitted: false };
    return { clicked: true, submitted: clickWatchingSubmission(button) };
}

// Clicks the element and tells whether that submitted a form: a submit event went out and no
// handler of the page cancelled it. The event is dispatched inside click(), so the answer is
// known when click() returns; the navigation itself only starts afterwards.
function clickWatchingSubmission(element) {
    let submission = null;
    const watch = (event) => { submission = event; };
    window.addEventListener('submit', watch, true);
    try {
        element.click();
    } finally {
        window.removeEventListener('submit', watch, true);
    }
    return submission !== null && !submission.defaultPrevented;
}

// The header text of a row: every cell's rendered text with nothing between the cells (the
// engine separates cells with tabs). A caption that a theme wraps in a small table of its own
// counts as the cell's text, so the rows and cells of such a table are joined the same way.
function rowText(row) {
    let text = '';
    for (const cell of row.cells) {
        const nested = cell.getElementsByTagName('table').length !== 0;
        text += cell.innerText.replace(nested ? /[\t\r\n]/g : /\t/g, '');
    }
    return text;
}

// A table whose first row holds the marker is a listing, unless a table nested in that first
// row holds the marker in a row of its own: then it is only a layout table around that table,
// which is judged by itself. A caption wrapped in a small table never holds the whole marker,
// so its header row stays a listing's.
function isListing(table, marker) {
    const rows = table.rows;
    if (rows.length === 0 || !rowText(rows[0]).includes(marker))
        return false;
    for (const inner of rows[0].getElementsByTagName('table')) {
        for (const row of inner.rows) {
            if (rowText(row).includes(marker))
                return false;
        }
    }
    return true;
}

// Reads every table whose first row holds the marker, in document order (nested tables
// included), each one over the slots of the one before. Returns the slots written, the cell
// count of the last row read and the row count left.
function readTopicTable(marker, offeredRows, maxCells) {
    let rowCount = offeredRows;
    let result = 0;
    let matched = false;
    const slots = {};
    for (const table of document.getElementsByTagName('table')) {
        if (!isListing(table, marker))
            continue;
        const rows = table.rows;
        matched = true;
        const visit = Math.max(0, Math.min(rows.length, rowCount));
        rowCount = visit;
        let slot = 0;
        for (let r = 0; r < visit; ++r) {
            const cells = rows[r].cells;
            if (cells.length === 0)
                continue;
            result = cells.length;
            const kept = Math.min(cells.length, maxCells);
            const row = { cells: [], html: [] };
            for (let c = 0; c < kept; ++c) {
                row.cells.push(cells[c].innerText);
                row.html.push(cells[c].innerHTML);
            }
            slots[slot++] = row;
        }
    }
    return { matched: matched, result: result, rowCount: rowCount, slots: slots };
}

// The text of the first link that holds the marker, or null.
function inboxLinkText(marker) {
    const links = document.links;
    const count = links.length;
    for (let i = 0; i < count; ++i) {
        const text = links[i].innerText;
        if (text.includes(marker))
            return text;
    }
    return null;
}

// Fills the post form: the subject emptied, the message given the text. False when the page has
// no post form. Every element is checked before anything is changed.
function fillReply(text) {
    const form = lookup('postform', 'form', false);
    if (!form)
        return false;
    const subject = lookup('subject', 'input', false);
    const message = lookup('message', 'textarea', true);
    if (subject)
        subject.value = '';
    message.value = text;
    return true;
}

// Submits the post form as its submit method does: no submit event, no validation. The
// prototype's method is used because a control named "submit" hides the form's own.
function submitReply() {
    const form = lookup('postform', 'form', false);
    if (!form)
        return false;
    markPage();
    HTMLFormElement.prototype.submit.call(form);
    return true;
}

// Test helpers for the driver's own checks.
function documentTitle() {
    return document.title;
}

function userAgent() {
    return navigator.userAgent;
}

const OPERATIONS = {
    markPage, pageState, loginForm, submitLogin, readTopicTable, inboxLinkText, fillReply,
    submitReply, documentTitle, userAgent,
};

function quenloInvoke(request) {
    const call = JSON.parse(request);
    try {
        const operation = OPERATIONS[call.fn];
        if (!operation)
            fail('unknown', call.fn);
        const value = operation.apply(null, call.args);
        return JSON.stringify({ ok: value === undefined ? null : value });
    } catch (e) {
        if (e && e.quenloError)
            return JSON.stringify({ error: e.quenloError, name: e.name });
        return JSON.stringify({ error: 'exception', message: String(e) });
    }
}
