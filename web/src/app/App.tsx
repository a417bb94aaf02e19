import { useCallback, useEffect, useMemo } from 'react';
import { ImageContext, type ImageContextValue } from '../canvas/cards/imageContext';
import { SearchBar } from '../canvas/search';
import { useLanguage } from '../i18n';
import { createPanelCallbacks } from './controller/panelCallbacks';
import { useAutomation } from './controller/useAutomation';
import { useEditorController } from './controller/useEditorController';
import { useEditorLibrary } from './controller/useEditorLibrary';
import { AddNodeMenu, LibraryPanel } from '../library';
import { useEditorKeyboard } from './controller/useEditorKeyboard';
import * as pngExporter from '../canvas/export';
import { ConfirmCloseDialog, ConfirmReplaceDialog, LocalCloudChooser, PngExportDialog, PresetConflictDialog, SettingsDialog, ShortcutsDialog, ToastNotice } from './dialogs';
import { AppHeader, CanvasTabBar, CanvasTabMenu, DrawerBackdrop, EmptyStage, StatusBar, type CanvasTabBarProps } from './frame';
import { editorClassName, useCompactLayout, workspaceLayout } from './layout';
import { isBlocked } from './state/busy';
import { canvasMountKey } from './state/derived';
import { useEditorEffects } from './state/useEditorEffects';
import { cloudRegion } from './cloud/CloudRegion';
import { useLeaveGuard } from './cloud/useLeaveGuard';
import { canvasPart, inspectorPart } from './editorParts';

export function App() {
  const language = useLanguage();
  const compact = useCompactLayout();
  const { controller, actions, library: editorLibrary, cloud, state, startDraft } = useEditorController(compact);
  const library = useEditorLibrary(editorLibrary, state);
  const { core, files, selection, menus, callbacks } = controller;
  // Tab titles such as the main canvas's are texts of the interface language.
  const derived = useMemo(() => core.derived(state), [core, state, language]);
  const panels = useMemo(() => createPanelCallbacks(controller), [controller]);
  useAutomation(core, actions, editorLibrary, controller.catalog);
  useEditorEffects(core, state, startDraft);
  useEditorKeyboard(core, controller.commands);
  useLeaveGuard(core, cloud.saves);
  // A reveal waits for its canvas to be drawn and measured.
  useEffect(() => selection.applyPendingReveal());

  const { view, document } = state;
  const { project } = document;
  const { active, graph } = derived;
  const CanvasView = canvasPart.useLoaded(active !== null)?.CanvasView;
  const InspectorPanel = inspectorPart.useLoaded(active !== null)?.InspectorPanel;
  const layout = workspaceLayout({ hasCanvas: active !== null, compact, focus: view.focus, panel: view.panel, inspectorVisible: view.inspectorVisible });

  const imageContext = useMemo<ImageContextValue>(() => {
    const target = state.fileTarget;
    const value: ImageContextValue = {
      browserFiles: state.browserFiles,
      bindBrowserImage: (path, file) => core.set({ browserFiles: new Map(core.get().browserFiles).set(path, file) }),
      reportError: core.reportError,
    };
    // Relative image and link paths resolve against the project file's folder.
    if (target?.kind === 'desktop') value.projectPath = target.path;
    return value;
  }, [core, state.fileTarget, state.browserFiles]);

  const fileCommands = useMemo(() => files.available(), [files]);
  const disabled = state.fileOperation || view.focus;
  const canExportPng = active !== null && graph.nodes.length > 0;
  const fileMenu = useMemo(
    () => ({
      disabled,
      canSave: derived.hasProject,
      canExportPng,
      session: state.session,
      commands: fileCommands,
      onCommand: files.runFileCommand,
      onOpenRecent: files.openRecent,
      onRestoreDraft: files.recoverDraft,
    }),
    [disabled, derived.hasProject, canExportPng, state.session, fileCommands, files],
  );
  const openTabMenu = useCallback<CanvasTabBarProps['onContextMenu']>((location, event) => menus.openCanvasMenu(location, event, 'tab'), [menus]);

  const menu = state.canvasMenu;
  const fileDialog = state.fileDialog;
  const closeFileDialog = () => core.set({ fileDialog: null });
  const cloudView = cloudRegion(cloud, state, derived.dirty, files);
  return (
    <ImageContext.Provider value={imageContext}>
      <div className={editorClassName(view.focus)} inert={state.management !== null}>
        <AppHeader
          hasProject={derived.hasProject}
          projectName={project.name}
          dirty={derived.dirty}
          fileState={state.fileState}
          onProjectNameChange={panels.renameProject}
          fileMenu={fileMenu}
          account={cloudView.account}
          fileInputRef={core.runtime.fileInput}
          onImportFile={actions.importProjectFile}
        />
        <div className={layout.className} onDragOver={editorLibrary.workspaceDragOver} onDrop={editorLibrary.workspaceDrop}>
          {active && <LibraryPanel {...library.panel} open={layout.libraryDrawer} onClose={panels.closePanel} />}
          <div className="canvas-area" ref={core.runtime.canvasArea}>
            {derived.hasProject && (
              <CanvasTabBar
                tabs={derived.tabs.open}
                closedTabs={derived.tabs.closed}
                activeKey={active ? derived.activeKey : null}
                fullscreen={view.focus}
                contextMenuOpen={menu?.source === 'tab'}
                onSelect={core.selectCanvas}
                onClose={core.closeCanvasTab}
                onReopen={core.reopenCanvasTab}
                onCreate={core.createCanvas}
                onRename={core.renameCanvas}
                onContextMenu={openTabMenu}
              />
            )}
            {active ? (
              CanvasView && !core.runtime.layoutPreview ? (
                <CanvasView
                  key={canvasMountKey(state, derived.activeKey)}
                  {...callbacks}
                  graph={graph}
                  unsavedTemplates={library.catalog.unsaved}
                  cutNodes={derived.cutMarks}
                  stageRef={core.runtime.stage}
                  compact={compact}
                  focus={view.focus}
                  tool={view.tool}
                  wireArrow={view.wireArrow}
                  searchOpen={state.searchOpen}
                  inspectorVisible={compact ? view.panel === 'inspector' : view.inspectorVisible}
                  canFocusSelection={derived.hasSelection}
                  canUndo={!state.fileOperation && derived.canUndo}
                  canRedo={!state.fileOperation && derived.canRedo}
                  canPack={derived.canPack}
                  hasSelection={derived.canRemove}
                  renderAll={state.drawAllNodes}
                />
              ) : (
                <div className="stage" />
              )
            ) : (
              <EmptyStage hasProject={derived.hasProject} />
            )}
            {state.searchOpen && (
              <SearchBar
                project={project}
                inputRef={core.runtime.searchInput}
                blocked={isBlocked('search', core.busy())}
                onJump={selection.jumpToMatch}
                onClose={selection.closeSearch}
              />
            )}
          </div>
          {active && layout.inspectorShown && InspectorPanel && (
            <InspectorPanel
              {...panels.inspector}
              customColors={project.customColors}
              nodes={graph.nodes}
              selected={derived.selectedNodes}
              selectedEdges={derived.selectedEdges}
              open={layout.inspectorDrawer}
              onClose={panels.closeInspector}
              canCopy={derived.canCopy}
              canPaste={state.clipboard !== null}
              onCopySelection={(cut) => selection.copyOrCut(cut)}
              onPaste={() => selection.pasteClipboard()}
            />
          )}
          {layout.backdrop && <DrawerBackdrop onClose={panels.closePanel} />}
        </div>
        {active && <StatusBar graph={graph} selected={derived.selectedNodes} selectedEdges={derived.selectedEdges} />}
        {cloudView.advice ?? (state.notification && <ToastNotice toast={state.notification} onDismiss={() => core.notify(null)} />)}
        {state.pendingReplace && (
          <ConfirmReplaceDialog
            signingOut={state.pendingReplace.kind === 'logout'}
            replacesDraft={state.pendingReplace.replacesDraft}
            onCancel={files.cancelReplace}
            onContinue={files.confirmReplace}
          />
        )}
        {state.leavePrompt && <ConfirmCloseDialog onCancel={() => state.leavePrompt?.answer(false)} onContinue={() => state.leavePrompt?.answer(true)} />}
        {state.presetPrompt && <PresetConflictDialog conflicts={state.presetPrompt.conflicts} onChoose={state.presetPrompt.choose} />}
        {view.help && <ShortcutsDialog onClose={() => core.setView({ help: false })} />}
        {state.settingsOpen && <SettingsDialog onClose={() => core.set({ settingsOpen: false })} />}
        {(fileDialog === 'open' || fileDialog === 'save-as') && (
          <LocalCloudChooser
            view={fileDialog}
            onLocal={() => files.chooseLocal(fileDialog)}
            onCloud={() => files.chooseCloud(fileDialog)}
            onClose={closeFileDialog}
          />
        )}
        {fileDialog !== null && typeof fileDialog === 'object' && (
          <PngExportDialog snapshot={fileDialog.snapshot} name={fileDialog.name} exporter={pngExporter} onClose={closeFileDialog} />
        )}
        {cloudView.dialog}
        {menu?.source === 'canvas' && (
          <AddNodeMenu
            anchor={menu.anchor}
            catalog={library.catalog}
            onAddNode={(definition) => panels.addFromMenu(menu, definition)}
            onDismiss={panels.closeCanvasMenu}
          />
        )}
        {menu?.source === 'tab' && (
          <CanvasTabMenu
            anchor={menu.anchor}
            onClose={panels.closeCanvasMenu}
            onCloseTab={() => core.closeCanvasTab(menu.location)}
            onDelete={() => core.deleteCanvasLocation(menu.location)}
          />
        )}
      </div>
      {cloudView.management}
    </ImageContext.Provider>
  );
}
